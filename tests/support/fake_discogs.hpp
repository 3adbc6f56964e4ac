#pragma once
// A stand-in for the Discogs web API on 127.0.0.1: scripted answers per request target (status,
// headers, body, an answer cut short, a connection closed without an answer), fixtures for
// releases, searches and a cover image, and a record of every request that arrived.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/discogs/search_criteria.hpp"

namespace sondrel::test {

struct FakeReply {
    enum class Cut {
        None,
        Short,    // Content-Length promises more than is sent, then the connection closes
        NoReply,  // the connection closes before anything is sent
        Stall     // nothing is sent until the client hangs up (or the server stops)
    };
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    Cut cut = Cut::None;

    static FakeReply ok(std::string body);
    static FakeReply status_only(int status, std::string body = {});
    static FakeReply with_retry_after(int status, std::string value);
    static FakeReply cut_short(std::string body);
    static FakeReply no_reply();
    static FakeReply stall();
};

struct FakeRequest {
    std::string target;                                        // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::chrono::steady_clock::time_point arrived;

    // The first header of that name (any case), none when absent.
    std::optional<std::string> header(std::string_view name) const;
};

class FakeDiscogs {
public:
    FakeDiscogs();  // listening at once, on a free port of 127.0.0.1
    ~FakeDiscogs();
    FakeDiscogs(const FakeDiscogs&) = delete;
    FakeDiscogs& operator=(const FakeDiscogs&) = delete;

    std::string base_url() const;  // "http://127.0.0.1:{port}"

    // Answers for a target (path and query, exactly as sent): the scripted ones in order, then the
    // standing one; a target with neither gets 404 with Discogs's "Resource not found." body.
    void script(const std::string& target, std::vector<FakeReply> replies);
    void set(const std::string& target, FakeReply reply);

    // Fixtures at their Discogs addresses: /releases/{id} and /database/search?{query}.
    void serve_release(std::uint64_t id, std::string json);
    void serve_search(const SearchCriteria& criteria, std::string json);
    // A JPEG at /images/{name}; returns the image's address.
    std::string serve_jpeg(const std::string& name, std::string bytes);

    std::vector<FakeRequest> requests() const;
    std::size_t request_count() const;
    // Requests whose target is exactly `target`.
    std::size_t count_of(std::string_view target) const;

private:
    void accept_loop();
    void stall_until_hung_up(int fd);
    void serve_connection(int fd);
    FakeReply reply_for(const std::string& target);

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_acceptor;
    mutable std::mutex m_lock;
    bool m_stopping = false;
    std::vector<std::thread> m_connections;
    std::map<std::string, std::deque<FakeReply>> m_scripted;
    std::map<std::string, FakeReply> m_standing;
    std::vector<FakeRequest> m_requests;
};

// Discogs-shaped answers for fixtures.
struct FakeTrack {
    std::string position;
    std::string title;
    std::string duration;  // "3:45", or empty for none
};
struct FakeRelease {
    std::uint64_t id = 0;
    std::string title = "Album";
    std::string artist = "Artist";
    std::optional<std::uint32_t> year{};
    std::vector<FakeTrack> tracks{};
    std::vector<std::string> images{};  // addresses; the first is the primary one
};
std::string release_json(const FakeRelease& release);

struct FakeHit {
    std::uint64_t id = 0;
    std::string title = "Artist - Album";
    std::optional<std::uint32_t> year{};
    std::string country{};
    std::vector<std::string> format = {"Vinyl", "LP"};
    std::vector<std::string> label{};
    std::string catno{};
};
std::string search_json(const std::vector<FakeHit>& hits);

// A small valid baseline JPEG (grey, flat) of the given size.
std::string jpeg_bytes(unsigned width, unsigned height);

// An address on 127.0.0.1 where nothing listens: the port stays bound, unlistened, for the whole
// run, so connecting is always refused.
std::string closed_loopback_url();

}  // namespace sondrel::test
