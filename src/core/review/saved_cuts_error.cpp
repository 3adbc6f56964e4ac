/*
 * Gives each failure its text; an error code comes only with Io, so the other kinds use fixed
 * sentences.
 */
#include "core/review/saved_cuts_error.hpp"

namespace sondrel {

std::string SavedCutsError::message() const {
    switch (m_kind) {
        case Kind::Io:
            return m_error.message();
        case Kind::ShortRead:
            return "failed to fill whole buffer";
        case Kind::PathNotUtf8:
            return "path contains invalid UTF-8 characters";
    }
    return m_error.message();
}

}  // namespace sondrel
