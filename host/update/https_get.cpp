/*
 * Fetches one HTTPS address with libcurl and passes the response to the caller's callbacks as it
 * arrives, without storing the body. https_get() keeps a Transfer on its stack, and curl hands it
 * back to on_body and on_progress as their user pointer. Both run inside curl_easy_perform on the
 * calling thread and note in the Transfer why they stopped. Once perform returns, those notes turn
 * curl's result into an UpdateError or, for a body the caller refused, a normal return.
 */
#include "update/https_get.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

#include "update/update_error.h"
#include "update/update_manifest.h"

namespace tallyhold::update {

namespace {

// The pointers are borrowed from the arguments and locals of https_get(), which outlive the
// transfer.
struct Transfer {
  const HttpsGet* request = nullptr;
  const OnHead* on_head = nullptr;
  const OnChunk* on_chunk = nullptr;
  CURL* curl = nullptr;
  // Empty until on_head is about to be called, so a set value also keeps it from being called
  // twice.
  std::optional<ResponseHead> head;
  bool reading_body = true;
  bool stalled = false;
  // Starts at a count that curl does not report, so the first progress call counts as activity and
  // starts the stall clock.
  curl_off_t last_received = -1;
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  // Text of an exception caught in on_body, which must not pass through curl's C code. https_get()
  // throws it again as an UpdateError, whatever its type was.
  std::string callback_failure;
};

ResponseHead current_head(CURL* curl) {
  ResponseHead head;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
  // Stays -1 when the server announced no length; content_length is then empty, which is not the
  // same as an announced 0.
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    head.content_length = static_cast<std::uint64_t>(length);
  }
  return head;
}

// Hands the head on once; false when the caller does not want the body.
bool announce_head(Transfer& transfer) {
  if (transfer.head) return transfer.reading_body;
  // curl drops the bodies of redirects it follows, so by the first body chunk the status and
  // length are those of the final response.
  transfer.head = current_head(transfer.curl);
  transfer.reading_body = (*transfer.on_head)(*transfer.head);
  return transfer.reading_body;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const auto length = size * count;
  try {
    // This ends the transfer with CURLE_WRITE_ERROR, as a caught exception does; https_get() tells
    // the two apart by callback_failure.
    if (!announce_head(transfer)) return CURL_WRITEFUNC_ERROR;
    (*transfer.on_chunk)(std::string_view(data, length));
  } catch (const std::exception& failure) {
    transfer.callback_failure = failure.what();
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

// curl calls this about once a second even when nothing arrives, so a silent connection still
// notices the stop flag and the stall limit. A return other than 0 aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.request->stopping != nullptr && transfer.request->stopping->load()) return 1;
  const auto now = std::chrono::steady_clock::now();
  // Any change in the count restarts the clock. With a limit of 60 seconds and the last bytes at
  // second 10, the first call after second 70 aborts; while connecting, the count stays the same
  // and the limit applies too.
  if (received != transfer.last_received) {
    transfer.last_received = received;
    transfer.last_activity = now;
  } else if (now - transfer.last_activity > transfer.request->stall_limit) {
    transfer.stalled = true;
    return 1;
  }
  return 0;
}

// Adds the extra authority to the store OpenSSL verifies against, beside the
// system's own.
CURLcode add_extra_authority(CURL*, void* ssl_context, void* user) {
  const auto& file = *static_cast<const std::string*>(user);
  // The context still owns this store, so it is not freed here.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  return X509_STORE_load_file(store, file.c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::string seconds_text(std::chrono::milliseconds limit) {
  // Cuts to whole seconds: 1500 ms reads "1 second" and 500 ms "0 seconds".
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

ResponseHead https_get(const HttpsGet& request, const OnHead& on_head, const OnChunk& on_chunk) {
  if (!is_https_url(request.url)) {
    throw UpdateError("updates are fetched over HTTPS only, not from " + request.url);
  }
  static std::once_flag started;
  // Threads that make their first request at the same time wait here until the one initialisation
  // is done.
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw UpdateError("the HTTP client could not start");
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  for (const auto& header : request.headers) {
    auto* longer = curl_slist_append(headers.get(), header.c_str());
    if (longer == nullptr) throw UpdateError("the HTTP client ran out of memory");
    // From the second header on, `longer` is the same list head as before, so reset() without this
    // release() would free the list it had just been given. The null check comes earlier because a
    // failed append leaves the old list valid and still owned.
    headers.release();
    headers.reset(longer);
  }

  Transfer transfer;
  transfer.request = &request;
  transfer.on_head = &on_head;
  transfer.on_chunk = &on_chunk;
  transfer.curl = curl.get();
  char error_text[CURL_ERROR_SIZE] = {};
  auto* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  // The check above sees just the first address; these two options hold redirects to HTTPS as
  // well, since curl follows them by itself.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for its timeouts, which does not work reliably with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // Progress calls are off by default; without this neither the stall limit nor the stop flag
  // would have any effect.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  if (!request.extra_ca_file.empty()) {
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, add_extra_authority);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &request.extra_ca_file);
  }

  // An HTTP error status such as 404 still counts as success here and reaches the caller through
  // the head.
  const auto result = curl_easy_perform(handle);
  if (!transfer.callback_failure.empty()) throw UpdateError(transfer.callback_failure);
  if (result == CURLE_WRITE_ERROR && transfer.head && !transfer.reading_body) {
    return *transfer.head;  // the caller did not want the body
  }
  if (result != CURLE_OK) {
    // A stall and a stop both come back as an aborted callback, so the flags have to tell them
    // apart.
    if (transfer.stalled) {
      throw UpdateError("no data from " + request.url + " for " +
                        seconds_text(request.stall_limit));
    }
    if (request.stopping != nullptr && request.stopping->load()) {
      throw UpdateError("the request was stopped: the program is ending");
    }
    if (result == CURLE_SSL_CACERT_BADFILE && !request.extra_ca_file.empty()) {
      throw UpdateError("cannot read the extra certificate authority " + request.extra_ca_file);
    }
    const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
    throw UpdateError("cannot fetch " + request.url + ": " + detail);
  }
  // With an empty body on_body may not have run, so on_head gets its one call here; otherwise this
  // changes nothing. Either way the head is set before it is read below.
  announce_head(transfer);
  return *transfer.head;
}

}  // namespace tallyhold::update
