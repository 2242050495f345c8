#include "platform/BuildSettings.h"
#include "storage/UserFile.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// A program directory whose "system.dat" holds the default accounts and a few more
// operators, as a café's file would.
class SeededProgramDir
{
public:
    SeededProgramDir()
    {
        UserFile file(dir_.path(), passPhrase());
        const QString digest = BuildSettings::current().InitialAdministratorDigest;
        seeded_ = file.SeedDefaultAccounts({u"超级管理员"_s}, {digest}, {u"管理员"_s},
                                           {u"管理员"_s, u"网管"_s}, {u"真"_s, u"假"_s});
        for (int i = 1; i <= 10; ++i)
            seeded_ = file.WriteOperatorAccount(u"网管%1"_s.arg(i), digest, u"网管"_s) && seeded_;
    }
    [[nodiscard]] QString path() const { return dir_.path(); }
    // False when the file could not be written: there is nothing to measure then.
    [[nodiscard]] bool seeded() const { return seeded_; }
    [[nodiscard]] static QByteArray passPhrase()
    {
        return BuildSettings::current().UserFilePassPhrase;
    }

private:
    QTemporaryDir dir_;
    bool seeded_ = false;
};

// What a start pays: a new object (one per process), its first read derives the key.
void BM_UserFile_FirstOpen(benchmark::State& state)
{
    const SeededProgramDir dir;
    if (!dir.seeded())
        state.SkipWithError("the operator file could not be seeded");
    for (auto _ : state) {
        UserFile file(dir.path(), SeededProgramDir::passPhrase());
        const QString digest = file.ReadOperatorDigest(u"超级管理员"_s);
        if (digest.isEmpty())
            state.SkipWithError("the seeded file could not be read");
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_UserFile_FirstOpen)->Unit(benchmark::kMillisecond);

// Every later routine: read, decipher and scan the whole file with the key already known.
void BM_UserFile_ReadKeyValue(benchmark::State& state)
{
    const SeededProgramDir dir;
    UserFile file(dir.path(), SeededProgramDir::passPhrase());
    if (!dir.seeded() || file.ReadOperatorDigest(u"超级管理员"_s).isEmpty())
        state.SkipWithError("the seeded file could not be read");
    for (auto _ : state) {
        // The last operator's category: the scan runs through the whole file.
        QString category = file.ReadKeyValue(file.UserFilePath(), u"网管10"_s, u"所属分类"_s);
        benchmark::DoNotOptimize(category);
    }
}
BENCHMARK(BM_UserFile_ReadKeyValue)->Unit(benchmark::kMicrosecond);

} // namespace
