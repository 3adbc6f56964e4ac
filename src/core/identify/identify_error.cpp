/*
 * Builds each error through a factory that sets the kind and, where there is one, the detail that
 * belongs to it; the other details keep their defaults. `message` switches on the kind and reads
 * only the matching detail, so a new kind needs both a factory and a case there.
 */
#include "core/identify/identify_error.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace sondrel {

IdentifyError IdentifyError::discogs(DiscogsError error) {
    IdentifyError out(Kind::Discogs);
    out.m_discogs = std::move(error);
    return out;
}

IdentifyError IdentifyError::bad_release_ref(ReleaseRefError error) {
    IdentifyError out(Kind::BadReleaseRef);
    out.m_ref = std::move(error);
    return out;
}

IdentifyError IdentifyError::nothing_to_search() {
    return IdentifyError(Kind::NothingToSearch);
}

IdentifyError IdentifyError::no_match(std::vector<std::string> labels) {
    IdentifyError out(Kind::NoMatch);
    out.m_labels = std::move(labels);
    return out;
}

IdentifyError IdentifyError::gone() {
    return IdentifyError(Kind::Gone);
}

std::string IdentifyError::message() const {
    switch (m_kind) {
        case Kind::Discogs:
            return m_discogs.message();
        case Kind::BadReleaseRef:
            // A master groups several pressings, so its ID cannot stand for one release; the text
            // says so instead of claiming that no ID was found.
            if (m_ref.kind == ReleaseRefError::Kind::Master)
                return fmt::format(
                    "'{}' is a Discogs master, not a specific pressing. Open it on {} and pick the "
                    "release you own",
                    m_ref.reference, kDiscogsDomain);
            return fmt::format("could not find a Discogs release ID in '{}'", m_ref.reference);
        case Kind::NothingToSearch:
            return "no release given, and nothing to search for in the file or folder names";
        case Kind::NoMatch:
            // Labels bring their own quotes, so two of them read: “Night Songs” (from the file
            // names) or “Songs” (from the folder name).
            return fmt::format("nothing on Discogs matches {}", fmt::join(m_labels, " or "));
        case Kind::Gone:
            return "the releases Discogs found are no longer on Discogs";
    }
    // Only for a value outside the enumerators; it repeats the text of `Gone`.
    return "the releases Discogs found are no longer on Discogs";
}

std::string fmt_identify_error(const IdentifyError& error) {
    return error.message();
}

}  // namespace sondrel
