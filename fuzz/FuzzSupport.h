#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace quorvel::fuzz {

// A broken property aborts with its name, so that libFuzzer keeps the input and the report
// says which promise it broke, not only where.
inline void check(bool condition, const char* property)
{
    if (!condition) {
        std::fprintf(stderr, "Broken: %s\n", property);
        std::abort();
    }
}

// A directory for the files a target hands to the code under test, made once per process
// under TMPDIR. libFuzzer ends without running destructors, so tools/fuzz.sh points TMPDIR
// at a folder of its own, in memory, and removes it after the run.
inline const QTemporaryDir& scratchDir()
{
    static const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvel-fuzz-XXXXXX"));
    check(dir.isValid(), "the scratch directory can be made");
    return dir;
}

} // namespace quorvel::fuzz
