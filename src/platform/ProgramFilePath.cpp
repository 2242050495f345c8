/*
 * Joins the directory and the name with one slash, normalizing neither.
 */
#include "ProgramFilePath.h"

namespace quorvel {

QString ProgramFilePath(const QString& programDir, const QString& name)
{
    return programDir + u'/' + name;
}

} // namespace quorvel
