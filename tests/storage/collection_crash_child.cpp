// Books check-outs and collects them, again and again, on a café's three files opened as
// the program opens them (the ledger and the history inside the timing file's connection),
// until it is killed. Record n carries "s<n>" as its operator and the same as its log
// entry's details; its amounts follow from n (see the test). After each commit it prints
// "booked n" or "collected <shift>".
//
// It stops before the chosen change to a file and waits there to be killed: every change
// SQLite makes to the files (a write, a truncation, a sync, a deletion) is counted, either
// all of them or only those inside a collection, and before the one numbered <pause at> it
// prints "paused" and waits. A kill then leaves the files exactly as the changes before it
// made them, the same in every replay of the same arguments.
//
// Usage: collection_crash_child <program dir> <first serial> <seed> all|collections <pause at>

#include "TestKeyLimits.h"
#include "storage/RecordStores.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <unistd.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

void report(const char* what, qint64 number)
{
    std::printf("%s %lld\n", what, static_cast<long long>(number));
    std::fflush(stdout);
}

int fail(const char* what, const RecordStores& stores)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(stores.lastError()));
    return 1;
}

// The default file system of SQLite, wrapped so that each change to a file that outlives
// the process (the databases and their journals) is counted and the chosen one waited at.
// A sync is counted and not passed on: a killed process loses nothing the kernel holds,
// and a test on two busy cores should not wait for the disk.
class PausingVfs
{
public:
    PausingVfs(qint64 pauseAt, bool onlyInCollections)
        : pauseAt_(pauseAt), onlyInCollections_(onlyInCollections)
    {}
    ~PausingVfs()
    {
        if (installed_)
            sqlite3_vfs_unregister(&vfs_);
    }
    PausingVfs(const PausingVfs&) = delete;
    PausingVfs& operator=(const PausingVfs&) = delete;

    // Makes it SQLite's default file system, before any file is opened.
    [[nodiscard]] bool install()
    {
        real_ = sqlite3_vfs_find(nullptr);
        if (!real_)
            return false;
        vfs_.iVersion = 2;
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.mxPathname = real_->mxPathname;
        vfs_.zName = "pausing";
        vfs_.pAppData = this;
        vfs_.xOpen = &PausingVfs::open;
        vfs_.xDelete = [](sqlite3_vfs* vfs, const char* path, int) {
            PausingVfs& self = of(vfs);
            self.change();
            return self.real_->xDelete(self.real_, path, 0); // the folder is not synced either
        };
        vfs_.xAccess = [](sqlite3_vfs* vfs, const char* path, int flags, int* result) {
            return of(vfs).real_->xAccess(of(vfs).real_, path, flags, result);
        };
        vfs_.xFullPathname = [](sqlite3_vfs* vfs, const char* path, int size, char* out) {
            return of(vfs).real_->xFullPathname(of(vfs).real_, path, size, out);
        };
        vfs_.xDlOpen = [](sqlite3_vfs* vfs, const char* path) {
            return of(vfs).real_->xDlOpen(of(vfs).real_, path);
        };
        vfs_.xDlError = [](sqlite3_vfs* vfs, int size, char* out) {
            of(vfs).real_->xDlError(of(vfs).real_, size, out);
        };
        vfs_.xDlSym = [](sqlite3_vfs* vfs, void* library, const char* symbol) {
            return of(vfs).real_->xDlSym(of(vfs).real_, library, symbol);
        };
        vfs_.xDlClose = [](sqlite3_vfs* vfs, void* library) {
            of(vfs).real_->xDlClose(of(vfs).real_, library);
        };
        vfs_.xRandomness = [](sqlite3_vfs* vfs, int size, char* out) {
            return of(vfs).real_->xRandomness(of(vfs).real_, size, out);
        };
        vfs_.xSleep = [](sqlite3_vfs* vfs, int microseconds) {
            return of(vfs).real_->xSleep(of(vfs).real_, microseconds);
        };
        vfs_.xCurrentTime = [](sqlite3_vfs* vfs, double* now) {
            return of(vfs).real_->xCurrentTime(of(vfs).real_, now);
        };
        vfs_.xGetLastError = [](sqlite3_vfs* vfs, int size, char* out) {
            return of(vfs).real_->xGetLastError(of(vfs).real_, size, out);
        };
        vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* vfs, sqlite3_int64* now) {
            return of(vfs).real_->xCurrentTimeInt64(of(vfs).real_, now);
        };
        installed_ = sqlite3_vfs_register(&vfs_, 1) == SQLITE_OK;
        return installed_;
    }

    // Counting starts once the files are open: their opening is the test's own.
    void start() { started_ = true; }
    void setInCollection(bool inside) { inCollection_ = inside; }

private:
    struct File
    {
        sqlite3_file base;
        sqlite3_file* real;
        PausingVfs* owner;
        bool counted; // a database or a journal, not a temporary file
    };

    static PausingVfs& of(sqlite3_vfs* vfs) { return *static_cast<PausingVfs*>(vfs->pAppData); }
    static File& of(sqlite3_file* file) { return *reinterpret_cast<File*>(file); }
    static sqlite3_file* realOf(sqlite3_file* file) { return of(file).real; }

    static int open(sqlite3_vfs* vfs, const char* path, sqlite3_file* file, int flags,
                    int* outFlags)
    {
        PausingVfs& self = of(vfs);
        File& wrapper = of(file);
        wrapper.real =
            reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(File));
        wrapper.owner = &self;
        wrapper.counted = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL |
                                    SQLITE_OPEN_MASTER_JOURNAL | SQLITE_OPEN_WAL)) != 0;
        const int rc = self.real_->xOpen(self.real_, path, wrapper.real, flags, outFlags);
        wrapper.base.pMethods = wrapper.real->pMethods ? &Methods : nullptr;
        return rc;
    }

    // Before a change: waits to be killed when it is the chosen one.
    void change()
    {
        if (!started_ || (onlyInCollections_ && !inCollection_) || ++changes_ != pauseAt_)
            return;
        std::puts("paused");
        std::fflush(stdout);
        // Killed here; should the test go away instead, its end of the pipe closes.
        for (;;) {
            char byte = 0;
            const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
            if (got == 0 || (got < 0 && errno != EINTR))
                std::_Exit(3);
        }
    }

    static void changing(sqlite3_file* file)
    {
        if (of(file).counted)
            of(file).owner->change();
    }

    static constexpr sqlite3_io_methods Methods{
        3,
        [](sqlite3_file* file) {
            sqlite3_file* real = realOf(file);
            return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
        },
        [](sqlite3_file* file, void* buffer, int size, sqlite3_int64 offset) {
            return realOf(file)->pMethods->xRead(realOf(file), buffer, size, offset);
        },
        [](sqlite3_file* file, const void* buffer, int size, sqlite3_int64 offset) {
            changing(file);
            return realOf(file)->pMethods->xWrite(realOf(file), buffer, size, offset);
        },
        [](sqlite3_file* file, sqlite3_int64 size) {
            changing(file);
            return realOf(file)->pMethods->xTruncate(realOf(file), size);
        },
        [](sqlite3_file* file, int) {
            changing(file);
            return SQLITE_OK;
        },
        [](sqlite3_file* file, sqlite3_int64* size) {
            return realOf(file)->pMethods->xFileSize(realOf(file), size);
        },
        [](sqlite3_file* file, int lock) {
            return realOf(file)->pMethods->xLock(realOf(file), lock);
        },
        [](sqlite3_file* file, int lock) {
            return realOf(file)->pMethods->xUnlock(realOf(file), lock);
        },
        [](sqlite3_file* file, int* reserved) {
            return realOf(file)->pMethods->xCheckReservedLock(realOf(file), reserved);
        },
        [](sqlite3_file* file, int operation, void* argument) {
            return realOf(file)->pMethods->xFileControl(realOf(file), operation, argument);
        },
        [](sqlite3_file* file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); },
        [](sqlite3_file* file) {
            return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
        },
        [](sqlite3_file* file, int page, int pageSize, int extend, void volatile** memory) {
            return realOf(file)->pMethods->xShmMap(realOf(file), page, pageSize, extend, memory);
        },
        [](sqlite3_file* file, int offset, int count, int flags) {
            return realOf(file)->pMethods->xShmLock(realOf(file), offset, count, flags);
        },
        [](sqlite3_file* file) { realOf(file)->pMethods->xShmBarrier(realOf(file)); },
        [](sqlite3_file* file, int deleteFlag) {
            return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
        },
        [](sqlite3_file* file, sqlite3_int64 offset, int size, void** pages) {
            return realOf(file)->pMethods->xFetch(realOf(file), offset, size, pages);
        },
        [](sqlite3_file* file, sqlite3_int64 offset, void* pages) {
            return realOf(file)->pMethods->xUnfetch(realOf(file), offset, pages);
        },
    };

    sqlite3_vfs vfs_{};
    sqlite3_vfs* real_ = nullptr;
    bool installed_ = false;
    const qint64 pauseAt_;
    const bool onlyInCollections_;
    bool started_ = false;
    bool inCollection_ = false;
    qint64 changes_ = 0;
};

// The times follow the serials: a minute apart, so that every run replays the same files.
QDateTime timeOf(qint64 serial)
{
    return QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(serial * 60);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 6 || (qstrcmp(argv[4], "all") != 0 && qstrcmp(argv[4], "collections") != 0)) {
        std::fputs("usage: collection_crash_child <program dir> <first serial> <seed> "
                   "all|collections <pause at>\n",
                   stderr);
        return 2;
    }
    const QString dir = QFile::decodeName(argv[1]);
    qint64 serial = QByteArray(argv[2]).toLongLong() - 1;
    QRandomGenerator random(QByteArray(argv[3]).toUInt());
    PausingVfs vfs(QByteArray(argv[5]).toLongLong(), qstrcmp(argv[4], "collections") == 0);
    if (!vfs.install()) {
        std::fputs("cannot install the file system\n", stderr);
        return 1;
    }

    RecordStores stores(test::QuickDatabaseKeyIterations);
    if (!stores.openTiming(dir + u'/' + TimingTable::fileName(), test::TestPassPhrase))
        return fail("timing database", stores);
    if (!stores.openLedger(dir + u'/' + Ledger::fileName(), test::TestPassPhrase))
        return fail("ledger", stores);
    if (!stores.openHistory(dir + u'/' + History::fileName(), test::TestPassPhrase))
        return fail("history", stores);
    vfs.start();

    const QList<StoredMachine> idle{{u"01号"_s, u"空闲"_s, {}, {}, {}, {}, {}, {}, {}}};
    for (;;) {
        for (int booking = random.bounded(7); booking > 0; --booking) {
            ++serial;
            const QString tag = u's' + QString::number(serial);
            // Amounts in tenths and halves of a yuan, as the test computes them.
            const LedgerRecord record{timeOf(serial),
                                      tag,
                                      u"01号"_s,
                                      StoredMoney::of(static_cast<double>(serial % 97 + 1) / 10),
                                      StoredMoney::of(static_cast<double>(serial % 13 + 1) / 2),
                                      u"按实收"_s};
            const AuditEntry entry{timeOf(serial), u"张三"_s, u"下机"_s, u"01号"_s, tag};
            if (stores.bookCheckout(record, idle, entry) != CheckoutWrite::Booked)
                return fail("check-out", stores);
            report("booked", serial);
        }
        Shift shift;
        vfs.setInCollection(true);
        const Collection collected = stores.collect(u"李四"_s, timeOf(serial).addSecs(30), &shift);
        vfs.setInCollection(false);
        if (collected != Collection::Collected)
            return fail("collection", stores);
        report("collected", shift.number);
    }
}
