/*
 * Picks the storage backend by the URL's prefix and hands back its open database, or null with the
 * reason in error.
 */
#include "board/Database.h"

namespace board {

std::unique_ptr<Database> openSqlite(const std::string& file, std::string& error);
std::unique_ptr<Database> openPostgres(const std::string& url, std::string& error);

std::unique_ptr<Database> openDatabase(const std::string& url, std::string& error) {
    // rfind from position 0 tests only the start; the seven characters of "sqlite:" are then cut
    // off, leaving the file name.
    if (url.rfind("sqlite:", 0) == 0) {
        const std::string file = url.substr(7);
        if (file.empty()) {
            error = "--db sqlite:FILE needs a file name";
            return nullptr;
        }
        return openSqlite(file, error);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return openPostgres(url, error);
    error = "--db '" + url + "' is neither sqlite:FILE nor postgresql://...";
    return nullptr;
}

}  // namespace board
