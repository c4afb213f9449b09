#include "write/bgen_index.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <cstring>
#include <ctime>

namespace {

// The tables as bgenix makes them: readers look them up by these names and
// columns.
const char* const kSchema =
    "CREATE TABLE Metadata (filename TEXT NOT NULL, file_size INT NOT NULL, last_write_time INT NOT NULL, "
    "first_1000_bytes BLOB NOT NULL, index_creation_time INT NOT NULL);"
    "CREATE TABLE Variant (chromosome TEXT NOT NULL, position INT NOT NULL, rsid TEXT NOT NULL, "
    "number_of_alleles INT NOT NULL, allele1 TEXT NOT NULL, allele2 TEXT NULL, "
    "file_start_position INT NOT NULL, size_in_bytes INT NOT NULL, "
    "PRIMARY KEY (chromosome, position, rsid, allele1, allele2, file_start_position)) WITHOUT ROWID;";

// The Variant columns that a row read back holds, in the order of the row.
const char* const kRowQuery =
    "SELECT chromosome, position, rsid, allele1, allele2, file_start_position, size_in_bytes FROM Variant";

// SQLite opens its database by name, and the index is to be written into
// the temporary file that its writer created, which is reached by the name
// "/proc/self/fd/N" whatever has been done to its own name since. The
// system's default VFS does not open that name as it is: it resolves links
// in a name to the file's real path first, and opens with O_NOFOLLOW, which
// refuses the /proc link. So the index is opened through a VFS that is the
// default one except for such names: they are their own full path, and are
// opened without O_NOFOLLOW (the link leads to the open file itself, not to
// a path).
const char kDescriptorPrefix[] = "/proc/self/fd/";

bool descriptorName(const char* name) {
    return name && std::strncmp(name, kDescriptorPrefix, sizeof kDescriptorPrefix - 1) == 0;
}

sqlite3_vfs* defaultVfs = nullptr;
sqlite3_syscall_ptr defaultOpen = nullptr;

int descriptorFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
    if (!descriptorName(name)) return defaultVfs->xFullPathname(vfs, name, n, out);
    if ((int)std::strlen(name) >= n) return SQLITE_CANTOPEN;
    std::strcpy(out, name);
    return SQLITE_OK;
}

int descriptorOpen(const char* name, int flags, int mode) {
    if (descriptorName(name)) flags &= ~O_NOFOLLOW;
    return ((int (*)(const char*, int, int))defaultOpen)(name, flags, mode);
}

sqlite3_vfs* descriptorVfs() {
    static sqlite3_vfs vfs;
    static const bool registered = [] {
        defaultVfs = sqlite3_vfs_find(nullptr);
        if (!defaultVfs || defaultVfs->iVersion < 3 || !defaultVfs->xGetSystemCall) return false;
        vfs = *defaultVfs;
        vfs.zName = "descriptor-paths";
        vfs.xFullPathname = descriptorFullPathname;
        // The system calls are shared by the default VFS and its copy; the
        // one set here differs only for the names above.
        defaultOpen = vfs.xGetSystemCall(&vfs, "open");
        return defaultOpen && vfs.xSetSystemCall(&vfs, "open", (sqlite3_syscall_ptr)descriptorOpen) == SQLITE_OK &&
               sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? &vfs : nullptr;
}

}  // namespace

bgen_index::~bgen_index() { close(); }

void bgen_index::close() {
    if (insert_) sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

fault bgen_index::failure(const std::string& what) {
    const std::string text = what + ": " + (db_ ? sqlite3_errmsg(db_) : "no index open");
    close();
    return fault(text);
}

fault bgen_index::open(const std::string& path) {
    close();
    sqlite3_vfs* vfs = descriptorVfs();
    if (!vfs) return fault("Cannot open the index file");
    // One thread writes the index: SQLite's own locks would only cost time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, vfs->zName) != SQLITE_OK)
        return failure("Cannot open the index file");
    // Rows come in file order, nearly in key order: the B-tree grows at its
    // end, and a small page cache (512 KiB, SQLite's default is 2 MiB) does.
    if (sqlite3_exec(db_, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -512;", nullptr,
                     nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure("Cannot create the index tables");
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "INSERT INTO Variant VALUES (?, ?, ?, 2, ?, ?, ?, ?)", -1, &insert_, nullptr) !=
            SQLITE_OK)
        return failure("Cannot start writing the index");
    return {};
}

fault bgen_index::add(const std::string& chromosome, std::uint32_t position, const std::string& rsid,
                            const std::string& allele1, const std::string& allele2, std::uint64_t offset,
                            std::uint64_t size) {
    if (!insert_) return failure("Cannot add to the index");
    // The texts outlive the step, so SQLite need not copy them.
    const bool bound =
        sqlite3_bind_text(insert_, 1, chromosome.data(), (int)chromosome.size(), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_int64(insert_, 2, position) == SQLITE_OK &&
        sqlite3_bind_text(insert_, 3, rsid.data(), (int)rsid.size(), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_text(insert_, 4, allele1.data(), (int)allele1.size(), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_text(insert_, 5, allele2.data(), (int)allele2.size(), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_int64(insert_, 6, (sqlite3_int64)offset) == SQLITE_OK &&
        sqlite3_bind_int64(insert_, 7, (sqlite3_int64)size) == SQLITE_OK;
    if (!bound || sqlite3_step(insert_) != SQLITE_DONE) return failure("Cannot add a variant to the index");
    sqlite3_reset(insert_);
    return {};
}

fault bgen_index::finish(const std::string& name, std::uint64_t fileSize, std::int64_t lastWriteTime,
                               const std::string& firstBytes) {
    if (!db_) return failure("Cannot finish the index");
    const std::size_t first = firstBytes.size() < 1000 ? firstBytes.size() : 1000;
    sqlite3_stmt* metadata = nullptr;
    const bool stored =
        sqlite3_prepare_v2(db_, "INSERT INTO Metadata VALUES (?, ?, ?, ?, ?)", -1, &metadata, nullptr) ==
            SQLITE_OK &&
        sqlite3_bind_text(metadata, 1, name.data(), (int)name.size(), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_int64(metadata, 2, (sqlite3_int64)fileSize) == SQLITE_OK &&
        sqlite3_bind_int64(metadata, 3, (sqlite3_int64)lastWriteTime) == SQLITE_OK &&
        sqlite3_bind_blob(metadata, 4, firstBytes.data(), (int)first, SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_int64(metadata, 5, (sqlite3_int64)std::time(nullptr)) == SQLITE_OK &&
        sqlite3_step(metadata) == SQLITE_DONE;
    sqlite3_finalize(metadata);
    if (!stored) return failure("Cannot describe the BGEN file in the index");
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return failure("Cannot write the index");
    const bool closed = sqlite3_close(db_) == SQLITE_OK;
    db_ = nullptr;
    return closed ? fault() : fault("Cannot close the index");
}

bgen_index_rows::~bgen_index_rows() {
    if (rows_) sqlite3_finalize(rows_);
    if (db_) sqlite3_close(db_);
}

fault bgen_index_rows::open(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, kRowQuery, -1, &rows_, nullptr) != SQLITE_OK)
        return fault("Cannot read the index: " + std::string(db_ ? sqlite3_errmsg(db_) : "no index open"));
    return fault();
}

fault bgen_index_rows::next(bool& found, row& r) {
    found = false;
    const int step = rows_ ? sqlite3_step(rows_) : SQLITE_MISUSE;
    if (step == SQLITE_DONE) return fault();
    if (step != SQLITE_ROW) return fault("Cannot read the index: " + std::string(db_ ? sqlite3_errmsg(db_) : "no index open"));
    auto text = [&](int column, std::string& out) {
        const unsigned char* t = sqlite3_column_text(rows_, column);
        if (t) out.assign((const char*)t, (std::size_t)sqlite3_column_bytes(rows_, column));
        else out.clear();
    };
    text(0, r.chromosome);
    r.position = (std::uint32_t)sqlite3_column_int64(rows_, 1);
    text(2, r.rsid);
    text(3, r.allele1);
    text(4, r.allele2);
    r.offset = sqlite3_column_int64(rows_, 5);
    r.size = sqlite3_column_int64(rows_, 6);
    found = true;
    return fault();
}
