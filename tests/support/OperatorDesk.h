#pragma once

#include "ScriptedFileDialogs.h"
#include "ScriptedMessages.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "operators/OperatorServices.h"
#include "storage/UserFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel::test {

// The pass phrase of the files on a test's program directory.
inline const QByteArray& DeskPassPhrase = TestPassPhrase;

// The owners the operator commands work with, on one program directory, with the
// platform's stand-ins.
struct OperatorDesk
{
    explicit OperatorDesk(const QString& dir, QString initialAdministratorDigest = {})
        : userFile(dir, DeskPassPhrase, quickKeyLimits()),
          initialAdministratorDigest(std::move(initialAdministratorDigest)), programDir(dir)
    {}

    [[nodiscard]] OperatorServices operatorServices()
    {
        return {userFile,
                messages,
                fileDialogs,
                exit,
                CurrentOperator,
                initialAdministratorDigest,
                programDir,
                [this](const QString& action, const QString& details) {
                    logged.append(action + u'|' + details);
                }};
    }

    UserFile userFile;
    ScriptedMessages messages;
    ScriptedFileDialogs fileDialogs;
    RecordingProgramExit exit;
    QString CurrentOperator;
    QString initialAdministratorDigest;
    QString programDir;
    // What the operator commands logged, each as "action|details".
    QStringList logged;
};

} // namespace quorvel::test
