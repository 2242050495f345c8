#pragma once

#include "ScriptedMessages.h"
#include "storage/DatabaseSchemas.h"

#include <QFileInfo>
#include <QString>

namespace quorvel::test {

// A program directory without its databases asks to create each one that is missing:
// answers OK to each question and to the box that says it was created, in the order the
// start shows them.
inline void agreeToCreateMissingDatabases(ScriptedMessages& messages, const QString& programDir)
{
    for (const QString& name : {TimingDatabaseFileName(), LedgerDatabaseFileName()}) {
        if (!QFileInfo::exists(programDir + u'/' + name)) {
            messages.answerNext(MessageAnswer::Ok);
            messages.answerNext(MessageAnswer::Ok);
        }
    }
}

} // namespace quorvel::test
