/*
 * Chooses the pass phrase that the data files are opened under, before any of them is read.
 * choose() tries, in order: a pass phrase the build settings mark as chosen, a move from the
 * built-in pass phrase that is under way, an empty folder, files that open under the kept pass
 * phrase, files that open under the built-in one, and finally the person's own entry. Pass phrases
 * are looked up and kept under the folder's canonical path, in the desktop's secret store first
 * and the key file second. storeTrouble_ records why the desktop failed, so later writes go
 * straight to the file. Every way of returning none has already shown the operator why.
 */
#include "DataPassPhraseStart.h"

#include "platform/DataPassPhrase.h"
#include "platform/KeyFileSecretStore.h"
#include "platform/Messages.h"
#include "platform/SecretStore.h"
#include "storage/DataFileKey.h"
#include "storage/History.h"
#include "storage/Ledger.h"
#include "storage/PassPhraseMove.h"
#include "storage/TimingTable.h"
#include "storage/UserFile.h"
#include "ui/PassPhrasePrompt.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel {
namespace {

const QString Title = QStringLiteral("数据口令");

} // namespace

DataPassPhraseStart::DataPassPhraseStart(QString dataDir, BuildSettings build,
                                         PassPhraseKeepers keepers, Messages& messages,
                                         int keyIterations)
    : dataDir_(std::move(dataDir)), build_(std::move(build)), keepers_(keepers),
      messages_(messages), keyIterations_(keyIterations)
{}

QStringList DataPassPhraseStart::presentFiles(const QString& dataDir)
{
    // Only files that exist are listed, in the order Ledger, TimingTable, History, UserFile. An
    // empty list is what choose() reads as a folder without files yet.
    QStringList present;
    for (const QString& name :
         {Ledger::fileName(), TimingTable::fileName(), History::fileName(), UserFile::fileName()}) {
        const QString path = QDir(dataDir).filePath(name);
        if (QFileInfo::exists(path))
            present.append(path);
    }
    return present;
}

std::optional<QByteArray> DataPassPhraseStart::choose()
{
    // Returns before account_ is set, so nothing is looked up or kept for the folder on this path.
    if (build_.PassPhraseChosen)
        return build_.UserFilePassPhrase;
    // The folder is kept under one name however it is reached: a link or "--dir ./data".
    account_ = QFileInfo(dataDir_).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist yet; the absolute path names it
    // then.
    if (account_.isEmpty())
        account_ = QFileInfo(dataDir_).absoluteFilePath();
    std::optional<QByteArray> kept = keptPassPhrase();
    // A move under way comes before probing, because its files may lie under either pass phrase.
    if (PassPhraseMove::underWay(dataDir_))
        return finishMove(std::move(kept));
    const QStringList present = presentFiles(dataDir_);
    // A folder without files reuses a pass phrase still kept for it; only when none is kept is a
    // new one made.
    if (present.isEmpty())
        return kept ? kept : makeNew();
    // Only the first present file is probed, so the ledger decides whenever it exists.
    const QString& probe = present.first();
    if (kept && opensUnder(probe, *kept))
        return kept;
    if (opensUnder(probe, build_.BuiltInPassPhrase))
        return offerMove(kept);
    return ask(probe, QStringLiteral("数据文件不能用本机保存的数据口令打开。如果它们是从别处恢复的"
                                     "备份，请输入当初的数据口令（原来那台电脑上，在“设置”的"
                                     "“数据”页可以看到）。"));
}

std::optional<QByteArray> DataPassPhraseStart::keptPassPhrase()
{
    // An Unavailable answer stores its reason in storeTrouble_, which makes keep() skip the
    // desktop for the rest of this start. Any outcome other than Found falls through to the key
    // file.
    SecretStore::Lookup lookup = keepers_.desktop.read(account_);
    if (lookup.outcome == SecretStore::Outcome::Found)
        return std::move(lookup.secret);
    if (lookup.outcome == SecretStore::Outcome::Unavailable)
        storeTrouble_ = lookup.reason;
    // Kept in the key file when the desktop's store did not answer then, whether it does
    // now or not.
    SecretStore::Lookup fromFile = keepers_.keyFile.read(account_);
    if (fromFile.outcome == SecretStore::Outcome::Found)
        return std::move(fromFile.secret);
    return std::nullopt;
}

bool DataPassPhraseStart::keep(const QByteArray& passPhrase)
{
    QString why;
    // why is filled only when the desktop's write fails.
    if (storeTrouble_.isEmpty() && keepers_.desktop.write(account_, passPhrase, why))
        return true;
    // A reason already recorded from the lookup is kept over the write's reason.
    if (storeTrouble_.isEmpty())
        storeTrouble_ = why;
    QString fileTrouble;
    if (keepers_.keyFile.write(account_, passPhrase, fileTrouble)) {
        // News, not a question: said once the login window is up, in front of it.
        notice_ = QStringLiteral("本机的密钥库没有应答（") + storeTrouble_ +
                  QStringLiteral("），数据口令保存在只有本账户能读的文件“") +
                  QDir::toNativeSeparators(keepers_.keyFile.pathFor(account_)) +
                  QStringLiteral("”中。");
        return true;
    }
    messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                   QStringLiteral("数据口令无法保存：密钥库没有应答（") + storeTrouble_ +
                       QStringLiteral("），口令文件也不能写入（") + fileTrouble +
                       QStringLiteral("）。"));
    return false;
}

std::optional<QByteArray> DataPassPhraseStart::makeNew()
{
    QByteArray passPhrase = DataPassPhrase::make();
    // An empty result means no pass phrase could be made.
    if (passPhrase.isEmpty()) {
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       QStringLiteral("无法产生数据口令：系统的随机数来源不可用。程序没有启动。"));
        return std::nullopt;
    }
    // Never the public pass phrase instead: files made under it would be anybody's.
    if (!keep(passPhrase)) {
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       QStringLiteral("没有保存好的数据口令，新的数据文件日后就打不开，"
                                      "程序没有启动。"));
        return std::nullopt;
    }
    return passPhrase;
}

std::optional<QByteArray> DataPassPhraseStart::offerMove(const std::optional<QByteArray>& kept)
{
    // Any answer but Yes leaves the files under the built-in pass phrase, and no move is made.
    if (messages_.show(MessageIcon::Question, MessageButtons::YesNo, Title,
                       QStringLiteral("数据文件使用公开的默认口令，是否改用本机专用的口令？")) !=
        MessageAnswer::Yes)
        return build_.BuiltInPassPhrase; // asked again at the next start
    // One already kept for the folder serves again: backups made under it still open.
    QByteArray passPhrase = kept ? *kept : DataPassPhrase::make();
    // A pass phrase that was already kept is not kept again. A new one that neither store takes is
    // abandoned before any file is touched.
    if (passPhrase.isEmpty() || (!kept && !keep(passPhrase))) {
        messages_.show(MessageIcon::Exclamation, MessageButtons::Ok, Title,
                       QStringLiteral("没有保存好的新口令，数据文件仍使用默认口令。"));
        return build_.BuiltInPassPhrase;
    }
    return move(passPhrase);
}

std::optional<QByteArray> DataPassPhraseStart::move(const QByteArray& passPhrase)
{
    PassPhraseMove moving(dataDir_, build_.BuiltInPassPhrase, passPhrase, keyIterations_);
    const PassPhraseMove::Result result = moving.run();
    // On failure none is returned and the program ends. The next start finds the move under way
    // and goes through finishMove().
    if (!result.done()) {
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       QStringLiteral("改用本机专用的口令没有完成：") + result.reason +
                           QStringLiteral("\n数据文件都还能打开，程序下次启动时接着完成。"));
        return std::nullopt;
    }
    messages_.show(MessageIcon::Information, MessageButtons::Ok, Title,
                   QStringLiteral("数据文件已改用本机专用的口令。请以管理员身份在“设置”的“数据”"
                                  "页显示这个口令并抄下来：没有它，数据文件夹的备份无法打开。"));
    return passPhrase;
}

std::optional<QByteArray> DataPassPhraseStart::finishMove(std::optional<QByteArray> kept)
{
    // A file that no longer opens under the built-in pass phrase was already moved. For example,
    // if the ledger was moved and the timing file was not, the ledger's path becomes the probe and
    // the person is asked. When every file still opens under the built-in one, a fresh pass phrase
    // serves.
    if (!kept) {
        // The new pass phrase went with the secret store: the files already moved tell
        // whether a person still knows it; none moved yet, and any new one serves.
        QString moved;
        for (const QString& path : presentFiles(dataDir_)) {
            if (!opensUnder(path, build_.BuiltInPassPhrase)) {
                moved = path;
                break;
            }
        }
        kept = moved.isEmpty() ? makeNew()
                               : ask(moved, QStringLiteral("数据文件改用本机专用口令的工作没有"
                                                           "做完，而本机没有保存这个口令。"));
        if (!kept)
            return std::nullopt;
    }
    // The move is run again with the pass phrase found, to complete what the earlier start left.
    return move(*kept);
}

std::optional<QByteArray> DataPassPhraseStart::ask(const QString& probe, const QString& why)
{
    PassPhrasePrompt prompt(why);
    // The prompt is shown again after each wrong entry until one opens the probe or the person
    // cancels.
    while (prompt.exec() == QDialog::Accepted) {
        // Each candidate that DataPassPhrase::typed gives for the entry is tried against the probe
        // in turn.
        for (const QByteArray& passPhrase : DataPassPhrase::typed(prompt.typed())) {
            if (opensUnder(probe, passPhrase)) {
                // The entry is cleared before returning, whether or not keep() succeeds.
                prompt.clearTyped();
                // Kept for the next start; should nothing keep it, this start still works
                // with it, and the next asks again.
                (void)keep(passPhrase);
                return passPhrase;
            }
        }
        // Cleared after a failed entry as well, so the next round of the loop starts from an empty
        // field.
        prompt.clearTyped();
        messages_.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("错误"),
                       QStringLiteral("这个数据口令打不开数据文件，请重新输入！"));
    }
    return std::nullopt;
}

bool DataPassPhraseStart::opensUnder(const QString& path, const QByteArray& passPhrase) const
{
    // An empty pass phrase is refused without opening the file, so an unset built-in or kept value
    // never counts as a match.
    return !passPhrase.isEmpty() && DataFileKey::opensUnder(path, passPhrase, keyIterations_);
}

} // namespace quorvel
