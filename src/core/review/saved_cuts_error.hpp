#pragma once
// A file-system failure while fingerprinting, writing or setting aside the saved cuts.

#include <string>
#include <system_error>

namespace sondrel {

class SavedCutsError {
public:
    enum class Kind {
        Io,           // the operating system's error
        ShortRead,    // the file ended before a fingerprint read was filled
        PathNotUtf8,  // a recording's path cannot be written as JSON text
    };

    static SavedCutsError io(std::error_code error) { return SavedCutsError(Kind::Io, error); }
    static SavedCutsError short_read() { return SavedCutsError(Kind::ShortRead, {}); }
    static SavedCutsError path_not_utf8() { return SavedCutsError(Kind::PathNotUtf8, {}); }

    Kind kind() const { return m_kind; }
    const std::error_code& error() const { return m_error; }  // Io only

    // The system's text, "failed to fill whole buffer" or "path contains invalid UTF-8
    // characters".
    std::string message() const;

    bool operator==(const SavedCutsError&) const = default;

private:
    SavedCutsError(Kind kind, std::error_code error) : m_kind(kind), m_error(error) {}

    Kind m_kind;
    std::error_code m_error;
};

}  // namespace sondrel
