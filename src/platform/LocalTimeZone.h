#pragma once

namespace quorvel {

// Makes the C library read the local time zone once. With TZ unset it looks at the status of
// /etc/localtime at every conversion to local time, a microsecond or two each, which the
// history's reports of many date-times add up to most of their time. Naming that same file
// in TZ keeps the zone and spares the look. A TZ the user set is kept as it is.
void ReadLocalTimeZoneOnce();

} // namespace quorvel
