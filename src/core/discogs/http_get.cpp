#include "core/discogs/http_get.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/discogs/request_control.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
    CURL* handle = nullptr;
    std::uint64_t cap_bytes = 0;  // the limit + 1: enough to know the limit was passed
    std::string body;
    bool reserved = false;
    bool over_cap = false;
    bool headers_done = false;
    std::optional<std::string> retry_after;
};

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new answer begins (after a redirect or an interim answer): forget the last one's.
        transfer.retry_after.reset();
        transfer.headers_done = false;
    } else if (line == "\r\n" || line == "\n") {
        transfer.headers_done = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        if (equals_ignoring_ascii_case(line.substr(0, colon), "retry-after")) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
                value.remove_suffix(1);
            transfer.retry_after = std::string(value);
        }
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!transfer.reserved) {
        transfer.reserved = true;
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // The server's figure is only a hint; never reserve past what we would accept.
        if (announced > 0)
            transfer.body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                static_cast<std::uint64_t>(announced), transfer.cap_bytes)));
    }
    const std::uint64_t room = transfer.cap_bytes - transfer.body.size();
    if (length >= room) {
        transfer.body.append(data, static_cast<std::size_t>(room));
        transfer.over_cap = true;
        return 0;  // anything but `length` stops the transfer
    }
    transfer.body.append(data, length);
    return length;
}

void set_option(CURL* handle, CURLoption option, auto value) {
    SONDREL_ASSERT(curl_easy_setopt(handle, option, value) == CURLE_OK, "curl accepts its options");
}

struct Performed {
    CURLcode result = CURLE_OK;
    bool cancelled = false;
};

// Runs the transfer on a multi handle of its own, so that a cancel is seen within one poll
// interval even while the server sends nothing (an easy perform would wait up to a second).
Performed perform(CURL* curl, const std::function<bool()>& cancelled) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    SONDREL_ASSERT(multi != nullptr, "curl makes a multi handle");
    SONDREL_ASSERT(curl_multi_add_handle(multi.get(), curl) == CURLM_OK, "curl takes the transfer");
    Performed performed;
    performed.result = CURLE_FAILED_INIT;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
                if (message->msg == CURLMSG_DONE) performed.result = message->data.result;
            break;
        }
        if (cancelled && cancelled()) {
            performed.cancelled = true;
            break;
        }
        const auto poll_ms = static_cast<int>(kCancelPollInterval.count());
        if (curl_multi_poll(multi.get(), nullptr, 0, poll_ms, nullptr) != CURLM_OK) break;
    }
    curl_multi_remove_handle(multi.get(), curl);
    return performed;
}

}  // namespace

HttpOutcome http_get(const HttpGet& request) {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    SONDREL_ASSERT(handle != nullptr, "curl makes a handle");
    CURL* curl = handle.get();

    Transfer transfer;
    transfer.handle = curl;
    transfer.cap_bytes = request.max_body_bytes + 1;

    std::unique_ptr<curl_slist, ListDeleter> headers;
    if (request.authorization) {
        const std::string line = "Authorization: " + *request.authorization;
        headers.reset(curl_slist_append(nullptr, line.c_str()));
        SONDREL_ASSERT(headers != nullptr, "curl keeps the header list");
        set_option(curl, CURLOPT_HTTPHEADER, headers.get());
    }

    char error_text[CURL_ERROR_SIZE] = {};
    set_option(curl, CURLOPT_ERRORBUFFER, error_text);
    set_option(curl, CURLOPT_URL, request.url.c_str());
    set_option(curl, CURLOPT_HTTPGET, 1L);
    set_option(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    set_option(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
    set_option(curl, CURLOPT_NOSIGNAL, 1L);  // several threads at once
    // A transfer given up while the system still resolves the host would otherwise wait for the
    // resolver (seconds on a network that just dropped) when it is taken off its multi handle;
    // this leaves the resolver's thread to end and free what it holds on its own.
    set_option(curl, CURLOPT_QUICK_EXIT, 1L);
    set_option(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    set_option(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set_option(curl, CURLOPT_FOLLOWLOCATION, 1L);
    set_option(curl, CURLOPT_MAXREDIRS, 5L);
    set_option(curl, CURLOPT_HEADERFUNCTION, on_header);
    set_option(curl, CURLOPT_HEADERDATA, &transfer);
    set_option(curl, CURLOPT_WRITEFUNCTION, on_body);
    set_option(curl, CURLOPT_WRITEDATA, &transfer);

    const Performed performed = perform(curl, request.cancelled);
    if (performed.cancelled) {
        HttpOutcome outcome;
        outcome.kind = HttpOutcome::Kind::Cancelled;
        return outcome;
    }
    const CURLcode result = performed.result;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    const std::string failure =
        error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(result));

    HttpOutcome outcome;
    outcome.status = static_cast<std::uint16_t>(std::clamp(status, 0L, 65535L));
    outcome.retry_after = std::move(transfer.retry_after);
    if (status <= 0 || !transfer.headers_done) {
        outcome.kind = HttpOutcome::Kind::NoAnswer;
        outcome.failure = result == CURLE_OK ? std::string("no HTTP answer") : failure;
        return outcome;
    }
    if (status >= 400) {
        outcome.kind = HttpOutcome::Kind::ErrorStatus;
        // A body that broke off is no text to show; one over the cap is shown as far as it came.
        if (result == CURLE_OK || transfer.over_cap) outcome.body = std::move(transfer.body);
        return outcome;
    }
    if (transfer.over_cap) {
        outcome.kind = HttpOutcome::Kind::TooLarge;
        return outcome;
    }
    if (result != CURLE_OK) {
        outcome.kind = HttpOutcome::Kind::BrokenBody;
        outcome.failure = failure;
        return outcome;
    }
    outcome.kind = HttpOutcome::Kind::Body;
    outcome.body = std::move(transfer.body);
    return outcome;
}

}  // namespace sondrel
