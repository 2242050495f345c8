#pragma once

// Only for the crash tests' children, which link storage and so SQLite.

#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <unistd.h>

namespace quorvel::test {

// The default file system of SQLite, wrapped so that each change to a file that outlives
// the process (the databases and their journals) is counted and the chosen one waited at:
// for a crash test's child, which the test kills there. A kill then leaves the files exactly
// as the changes before it made them, the same in every replay.
// A sync is counted and not passed on: a killed process loses nothing the kernel holds,
// and a test on two busy cores should not wait for the disk.
class PausingVfs
{
public:
    // Waits before the change numbered `pauseAt` (from 1) of those counted; 0 waits at none.
    explicit PausingVfs(qint64 pauseAt) : pauseAt_(pauseAt) {}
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

    // Changes are counted only while counting is on; it starts off, so that what the child
    // does before the part under test (opening its files) is its own.
    void setCounting(bool counting) { counting_ = counting; }

    // Before a change the child makes itself, outside SQLite: counted as SQLite's are, and
    // waited at when it is the chosen one.
    void change()
    {
        if (!counting_ || ++changes_ != pauseAt_)
            return;
        pause();
    }

    // The changes counted so far.
    [[nodiscard]] qint64 changes() const { return changes_; }

    // Says "paused" and waits to be killed; should the test go away instead, its end of the
    // pipe closes and the child ends.
    [[noreturn]] static void pause()
    {
        std::puts("paused");
        std::fflush(stdout);
        for (;;) {
            char byte = 0;
            const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
            if (got == 0 || (got < 0 && errno != EINTR))
                std::_Exit(3);
        }
    }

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
    bool counting_ = false;
    qint64 changes_ = 0;
};

} // namespace quorvel::test
