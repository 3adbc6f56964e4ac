#pragma once
// Why identification found no release, with the exact text the user sees.

#include <string>
#include <string_view>
#include <vector>

#include "core/discogs/discogs_error.hpp"
#include "core/identify/release_ref.hpp"

namespace sondrel {

// The Discogs web site's domain, named in the master advice.
inline constexpr std::string_view kDiscogsDomain = "discogs.com";

class IdentifyError {
public:
    enum class Kind { Discogs, BadReleaseRef, NothingToSearch, NoMatch, Gone };

    static IdentifyError discogs(DiscogsError error);
    static IdentifyError bad_release_ref(ReleaseRefError error);
    static IdentifyError nothing_to_search();
    static IdentifyError no_match(std::vector<std::string> labels);
    static IdentifyError gone();

    Kind kind() const { return m_kind; }
    const DiscogsError& discogs_error() const { return m_discogs; }      // Discogs
    const ReleaseRefError& ref_error() const { return m_ref; }           // BadReleaseRef
    const std::vector<std::string>& labels() const { return m_labels; }  // NoMatch

    std::string message() const;

    bool operator==(const IdentifyError&) const = default;

private:
    explicit IdentifyError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    DiscogsError m_discogs = DiscogsError::cancelled();
    ReleaseRefError m_ref;
    std::vector<std::string> m_labels;
};

std::string fmt_identify_error(const IdentifyError& error);

}  // namespace sondrel
