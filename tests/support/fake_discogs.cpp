/*
 * Serves prepared HTTP answers on a loopback socket and builds the JSON and JPEG bodies to put in
 * them. One acceptor thread gives each connection its own thread, which reads a single request
 * head, records it, picks a reply by exact target, acts on it and closes. Answers, the request
 * record, the connection threads and the stop flag share one lock, so a test can change answers
 * while requests run. Destruction raises the flag and then joins the threads.
 */
#include "support/fake_discogs.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/discogs/requests.hpp"

namespace sondrel::test {
namespace {

// Touches ASCII letters only, whatever the locale; 32 is the distance from 'A' (65) to 'a' (97).
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string_view reason_of(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 418:
            return "I'm a teapot";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Sends everything, or stops quietly when the client went away.
void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // `MSG_NOSIGNAL` turns a write to a closed connection into an error; the default SIGPIPE
        // would end the whole test process. A send may take only part of the bytes, hence the
        // loop.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Asks the kernel for the port, which is not known beforehand because `bound_socket` binds to port
// 0.
std::uint16_t bound_port(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("getsockname failed");
    return ntohs(address.sin_port);
}

// The caller owns the returned descriptor. Close-on-exec keeps it out of programs the tests start.
int bound_socket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address = loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

}  // namespace

FakeReply FakeReply::ok(std::string body) {
    return FakeReply{200, std::move(body), {}, Cut::None};
}

FakeReply FakeReply::status_only(int status, std::string body) {
    return FakeReply{status, std::move(body), {}, Cut::None};
}

FakeReply FakeReply::with_retry_after(int status, std::string value) {
    return FakeReply{status, {}, {{"Retry-After", std::move(value)}}, Cut::None};
}

FakeReply FakeReply::cut_short(std::string body) {
    return FakeReply{200, std::move(body), {}, Cut::Short};
}

// The 200 is never sent: `serve_connection` skips the whole answer for this cut and for `Stall`.
FakeReply FakeReply::no_reply() {
    return FakeReply{200, {}, {}, Cut::NoReply};
}

FakeReply FakeReply::stall() {
    return FakeReply{200, {}, {}, Cut::Stall};
}

// Only the wanted name needs lowering, as `serve_connection` stores header names already in lower
// case.
std::optional<std::string> FakeRequest::header(std::string_view name) const {
    const std::string wanted = lower_ascii(name);
    for (const auto& [key, value] : headers)
        if (key == wanted) return value;
    return std::nullopt;
}

FakeDiscogs::FakeDiscogs() {
    m_listener = bound_socket();
    if (::listen(m_listener, 64) != 0) {
        ::close(m_listener);
        throw std::runtime_error("listen failed");
    }
    m_port = bound_port(m_listener);
    // Started last, when the socket listens and the port is known, so the thread and any client
    // find the server ready.
    m_acceptor = std::thread([this] { accept_loop(); });
}

FakeDiscogs::~FakeDiscogs() {
    {
        std::lock_guard hold(m_lock);
        m_stopping = true;
    }
    // The acceptor goes first: once it has ended, nothing can add to `m_connections`.
    m_acceptor.join();
    ::close(m_listener);
    std::vector<std::thread> connections;
    {
        std::lock_guard hold(m_lock);
        // The threads are moved out and joined without the lock, because a running connection
        // needs that lock to record its request, fetch its reply or notice the stop flag.
        connections = std::move(m_connections);
    }
    for (std::thread& connection : connections) connection.join();
}

std::string FakeDiscogs::base_url() const {
    return fmt::format("http://127.0.0.1:{}", m_port);
}

// Adds to the answers still queued for the target, so a second call extends the script.
void FakeDiscogs::script(const std::string& target, std::vector<FakeReply> replies) {
    std::lock_guard hold(m_lock);
    auto& queue = m_scripted[target];
    for (FakeReply& reply : replies) queue.push_back(std::move(reply));
}

// Replaces any earlier standing answer; unlike a scripted one, it is not used up.
void FakeDiscogs::set(const std::string& target, FakeReply reply) {
    std::lock_guard hold(m_lock);
    m_standing[target] = std::move(reply);
}

void FakeDiscogs::serve_release(std::uint64_t id, std::string json) {
    set(fmt::format("/releases/{}", id), FakeReply::ok(std::move(json)));
}

// The key holds the exact text `search_query` gives, so a request with its parameters in another
// order does not match.
void FakeDiscogs::serve_search(const SearchCriteria& criteria, std::string json) {
    set("/database/search?" + search_query(criteria), FakeReply::ok(std::move(json)));
}

std::string FakeDiscogs::serve_jpeg(const std::string& name, std::string bytes) {
    const std::string target = "/images/" + name;
    FakeReply reply = FakeReply::ok(std::move(bytes));
    reply.headers.emplace_back("Content-Type", "image/jpeg");
    set(target, std::move(reply));
    return base_url() + target;
}

std::vector<FakeRequest> FakeDiscogs::requests() const {
    std::lock_guard hold(m_lock);
    return m_requests;
}

std::size_t FakeDiscogs::request_count() const {
    std::lock_guard hold(m_lock);
    return m_requests.size();
}

std::size_t FakeDiscogs::count_of(std::string_view target) const {
    std::lock_guard hold(m_lock);
    std::size_t count = 0;
    for (const FakeRequest& request : m_requests) count += request.target == target ? 1 : 0;
    return count;
}

void FakeDiscogs::accept_loop() {
    for (;;) {
        {
            std::lock_guard hold(m_lock);
            if (m_stopping) return;
        }
        pollfd waiting{m_listener, POLLIN, 0};
        // The 20 ms limit brings the loop back to the stop flag; a blocking accept would leave the
        // destructor waiting for a client.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard hold(m_lock);
        // Finished threads stay in the list until the destructor joins them.
        m_connections.emplace_back([this, fd] { serve_connection(fd); });
    }
}

// Returns a copy or a moved-out value, so the reply stays valid after the lock is released. With a
// 429 scripted and a 200 standing, the first request gets 429 and later ones 200.
FakeReply FakeDiscogs::reply_for(const std::string& target) {
    std::lock_guard hold(m_lock);
    if (auto scripted = m_scripted.find(target);
        scripted != m_scripted.end() && !scripted->second.empty()) {
        FakeReply reply = std::move(scripted->second.front());
        scripted->second.pop_front();
        return reply;
    }
    if (auto standing = m_standing.find(target); standing != m_standing.end())
        return standing->second;
    return FakeReply::status_only(404, R"({"message": "Resource not found."})");
}

// Owns `fd` and closes it after one request. Only the head is read; a request body is ignored.
void FakeDiscogs::serve_connection(int fd) {
    std::string received;
    char buffer[4096];
    std::size_t header_end = std::string::npos;
    // The end marker is searched for in everything received, so one split across two reads is
    // still found. If 64 KiB arrive without it, the head counts as empty and the request is
    // recorded with an empty target.
    while (header_end == std::string::npos && received.size() < 65536) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ::close(fd);
            return;
        }
        received.append(buffer, static_cast<std::size_t>(got));
        header_end = received.find("\r\n\r\n");
    }
    FakeRequest request;
    request.arrived = std::chrono::steady_clock::now();
    const std::string_view head(received.data(), header_end == std::string::npos ? 0 : header_end);
    std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    // In "GET /releases/1001 HTTP/1.1" the spaces are at 3 and 18, so the target is the 14
    // characters from position 4.
    const std::size_t first_space = request_line.find(' ');
    const std::size_t second_space = request_line.find(' ', first_space + 1);
    if (first_space != std::string_view::npos)
        request.target =
            std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    // Each pass starts just past a line break. The last header has none after it, since `head`
    // stops before the blank line: `line_end` becomes npos, `substr` takes the rest and the loop
    // ends.
    while (line_end != std::string_view::npos && line_end < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (value.starts_with(' ')) value.remove_prefix(1);
        request.headers.emplace_back(lower_ascii(line.substr(0, colon)), std::string(value));
    }
    {
        // Recorded before any answer goes out, so a client that has its reply can count on finding
        // its request in the record.
        std::lock_guard hold(m_lock);
        m_requests.push_back(request);
    }

    const FakeReply reply = reply_for(request.target);
    if (reply.cut == FakeReply::Cut::Stall) stall_until_hung_up(fd);
    if (reply.cut != FakeReply::Cut::NoReply && reply.cut != FakeReply::Cut::Stall) {
        // A 200-byte body cut short is announced as 1200 bytes, which lets the client notice the
        // missing end.
        const std::size_t promised =
            reply.body.size() + (reply.cut == FakeReply::Cut::Short ? 1000 : 0);
        std::string head_out =
            fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\nConnection: close\r\n",
                        reply.status, reason_of(reply.status), promised);
        for (const auto& [name, value] : reply.headers)
            head_out += fmt::format("{}: {}\r\n", name, value);
        head_out += "\r\n";
        send_all(fd, head_out);
        send_all(fd, reply.body);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void FakeDiscogs::stall_until_hung_up(int fd) {
    char byte = 0;
    for (;;) {
        {
            std::lock_guard hold(m_lock);
            if (m_stopping) return;
        }
        pollfd waiting{fd, POLLIN, 0};
        // A readable socket whose `recv` gives 0 or an error means the client is gone; stray bytes
        // are read and dropped. The 20 ms limit lets a stopping server end the stall.
        if (::poll(&waiting, 1, 20) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) return;
    }
}

std::string release_json(const FakeRelease& release) {
    nlohmann::ordered_json json;
    json["id"] = release.id;
    json["title"] = release.title;
    // Without a year the key is left out, not written as null.
    if (release.year) json["year"] = *release.year;
    json["artists"] = nlohmann::ordered_json::array({{{"name", release.artist}, {"join", ""}}});
    json["uri"] = fmt::format("https://www.discogs.com/release/{}", release.id);
    auto tracks = nlohmann::ordered_json::array();
    for (const FakeTrack& track : release.tracks)
        tracks.push_back({{"position", track.position},
                          {"type_", "track"},
                          {"title", track.title},
                          {"duration", track.duration}});
    json["tracklist"] = tracks;
    auto images = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < release.images.size(); ++i)
        images.push_back({{"type", i == 0 ? "primary" : "secondary"},
                          {"uri", release.images[i]},
                          {"width", 600},
                          {"height", 600}});
    json["images"] = images;
    return json.dump();
}

std::string search_json(const std::vector<FakeHit>& hits) {
    auto results = nlohmann::ordered_json::array();
    for (const FakeHit& hit : hits) {
        nlohmann::ordered_json row;
        row["id"] = hit.id;
        row["type"] = "release";
        row["title"] = hit.title;
        // The year is text here, while `release_json` writes a number.
        if (hit.year) row["year"] = std::to_string(*hit.year);
        if (!hit.country.empty()) row["country"] = hit.country;
        // Format and label are written even when empty, as empty arrays; an empty country or
        // catalogue number is left out.
        row["format"] = hit.format;
        row["label"] = hit.label;
        if (!hit.catno.empty()) row["catno"] = hit.catno;
        results.push_back(row);
    }
    nlohmann::ordered_json page;
    // Reports a single page however many hits are given.
    page["pagination"] = {{"page", 1}, {"pages", 1}, {"per_page", 50}, {"items", hits.size()}};
    page["results"] = results;
    return page.dump();
}

// Writes the segments in the order a baseline decoder needs: tables and frame before the scan that
// uses them. Every coefficient is zero, which decodes to uniform mid-grey. Width and height must
// fit in 16 bits, as `put16` drops anything above.
std::string jpeg_bytes(unsigned width, unsigned height) {
    std::string out;
    auto put16 = [&](unsigned value) {
        out.push_back(static_cast<char>((value >> 8) & 0xFF));
        out.push_back(static_cast<char>(value & 0xFF));
    };
    auto marker = [&](unsigned char code) {
        out.push_back('\xFF');
        out.push_back(static_cast<char>(code));
    };
    marker(0xD8);  // start of image
    marker(0xDB);  // one quantisation table of ones
    // Segment lengths include their own two bytes: 67 is 2 + 1 for the table id + 64 entries.
    put16(67);
    out.push_back(0);
    out.append(64, '\x01');
    marker(0xC0);  // baseline frame, one grey component
    put16(11);
    out.push_back(8);
    put16(height);
    put16(width);
    out.push_back(1);
    out.append({'\x01', '\x11', '\x00'});
    for (int table : {0x00, 0x10}) {  // DC and AC tables: one one-bit code for symbol 0
        marker(0xC4);
        put16(20);
        out.push_back(static_cast<char>(table));
        // Sixteen counts follow, one per code length from 1 to 16 bits: a single one-bit code,
        // then fifteen zeros. With the symbol, the length is 2 + 1 + 16 + 1 = 20.
        out.push_back(1);
        out.append(15, '\0');
        out.push_back(0);
    }
    marker(0xDA);  // scan
    put16(8);
    out.append({'\x01', '\x01', '\x00', '\x00', '\x3F', '\x00'});
    // Each 8×8 block: DC difference 0 and end of block, two zero bits; padded with ones.
    const std::size_t blocks = std::size_t{(width + 7) / 8} * ((height + 7) / 8);
    // For 600×600 there are 75 × 75 = 5625 blocks, so 11250 bits: 1406 zero bytes and 2 bits over,
    // which make the last byte 0xFF >> 2 = 0x3F. No data byte can be 0xFF, so none needs the zero
    // byte that JPEG puts after it.
    const std::size_t bits = blocks * 2;
    out.append(bits / 8, '\0');
    if (bits % 8 != 0) out.push_back(static_cast<char>(0xFF >> (bits % 8)));
    marker(0xD9);  // end of image
    return out;
}

// The socket is static and never closed, so every call returns the same address.
std::string closed_loopback_url() {
    // Bound but never listening: the port stays ours and every connection is refused.
    static const int fd = bound_socket();
    return fmt::format("http://127.0.0.1:{}", bound_port(fd));
}

}  // namespace sondrel::test
