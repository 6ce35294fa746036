// The update transport on Windows: WinHTTP, which verifies servers against
// the system's certificate store. Test builds may trust one extra authority:
// then a chain that ends in it is accepted too, checked here.
#include <windows.h>
// After windows.h, which they need.
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/windows_text.h"
#include "update/https_get.h"
#include "update/update_error.h"
#include "update/update_manifest.h"

namespace tallyhold::update {

namespace {

using app::narrow;
using app::widen;

// Hops 0 to 4 may each follow a redirect, so five are followed; a sixth, met at hop 5, makes
// https_get() throw.
constexpr int kMaxRedirects = 5;

// WinHTTP's own codes have their texts in winhttp.dll, not in the system's message table, so they
// are looked up there; other codes go to windows_error_text(). When the lookup yields no text, the
// number itself is reported.
std::string winhttp_error_text(DWORD code) {
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = length > 0 ? narrow(std::wstring_view(text, length)) : std::string();
    // FormatMessageW allocated the buffer, so it is freed here, after the copy. If the call
    // failed, `text` is still null, which LocalFree accepts.
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
      out.pop_back();
    }
    if (!out.empty()) return out;
    return "WinHTTP error " + std::to_string(code);
  }
  return app::windows_error_text(code);
}

// Owns one WinHTTP handle and cannot be copied, since a copy would close it a second time. In
// https_get() the session is declared before the connection, so the connection is closed first.
struct InternetHandle {
  HINTERNET handle = nullptr;
  explicit InternetHandle(HINTERNET h) : handle(h) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};

struct CertStore {
  HCERTSTORE store = nullptr;
  // The store lives in memory, so adding an authority to it changes nothing in the system's
  // certificate stores.
  CertStore() : store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr)) {}
  CertStore(const CertStore&) = delete;
  CertStore& operator=(const CertStore&) = delete;
  ~CertStore() {
    if (store != nullptr) CertCloseStore(store, 0);
  }
};

// The certificates of a PEM file, added to `store`; false when there is none.
bool load_pem_authorities(const std::string& file, HCERTSTORE store) {
  std::ifstream in(std::filesystem::path(widen(file)), std::ios::binary);
  if (!in) return false;
  const std::string pem{std::istreambuf_iterator<char>(in), {}};
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  bool any = false;
  for (std::size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at + 1)) {
    const auto end = pem.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string block = pem.substr(at, end + kEnd.size() - at);
    DWORD length = 0;
    // This first call, without a buffer, asks for the decoded size; the second one decodes. A
    // block that fails either call is skipped, so the other certificates in the file still count.
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &length, nullptr, nullptr)) {
      continue;
    }
    std::string der(length, '\0');
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                              &length, nullptr, nullptr)) {
      continue;
    }
    any |= CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                            reinterpret_cast<const BYTE*>(der.data()), length,
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != 0;
  }
  return any;
}

// Whether the server's certificate chains to the extra authority (or to one
// the system trusts) and names `host`, within its dates.
// Whether `host` is an IPv4 address the certificate names in its subject
// alternative names. Wine's SSL chain policy matches DNS names only.
bool names_ipv4_address(PCCERT_CONTEXT certificate, const std::wstring& host) {
  unsigned parts[4];
  wchar_t rest = 0;
  if (swscanf(host.c_str(), L"%u.%u.%u.%u%lc", &parts[0], &parts[1], &parts[2], &parts[3], &rest) !=
      4) {
    return false;
  }
  BYTE address[4];
  for (int i = 0; i < 4; ++i) {
    // Without this check the cast below would wrap: 266 would become 10 and match another address.
    if (parts[i] > 255) return false;
    address[i] = static_cast<BYTE>(parts[i]);
  }
  const auto* extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                        certificate->pCertInfo->rgExtension);
  if (extension == nullptr) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                           &size)) {
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const auto& entry = names->rgAltEntry[i];
    // The kind is tested first because the entry holds a union, and the length before the bytes
    // because an IPv6 address has 16 of them.
    found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == 4 &&
            std::equal(address, address + 4, entry.IPAddress.pbData);
  }
  LocalFree(names);
  return found;
}

// Builds the chain from the certificate the server presented, settles whether its root is
// acceptable, then has the SSL policy check the name and dates. The request must already have its
// response, since the certificate is read from it. A failure at any step counts as not trusted.
bool server_trusted(HINTERNET request, HCERTSTORE authorities, const std::wstring& host) {
  PCCERT_CONTEXT server = nullptr;
  DWORD size = sizeof server;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) ||
      server == nullptr) {
    return false;
  }
  CERT_CHAIN_PARA chain_para{};
  chain_para.cbSize = sizeof chain_para;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // `authorities` is offered as one more place to find issuers, which does not make its
  // certificates trusted: a chain that ends in an extra authority comes back as
  // CERT_TRUST_IS_UNTRUSTED_ROOT and is looked at below.
  const bool built = CertGetCertificateChain(nullptr, server, nullptr, authorities, &chain_para, 0,
                                             nullptr, &chain) != 0;
  // The chain holds its own reference to the certificate, so this one can go now, before the early
  // return.
  CertFreeCertificateContext(server);
  if (!built) return false;
  bool trusted = false;
  const DWORD errors = chain->TrustStatus.dwErrorStatus;
  // The status is a set of bits but is compared whole: an untrusted root combined with, say, an
  // expired certificate equals neither accepted value and is refused.
  if (errors == CERT_TRUST_NO_ERROR) {
    trusted = true;
  } else if (errors == CERT_TRUST_IS_UNTRUSTED_ROOT && chain->cChain > 0) {
    const auto& simple = *chain->rgpChain[0];
    // The elements run from the server's certificate to the root: with three of them, the root is
    // at index 2.
    const auto root = simple.rgpElement[simple.cElement - 1]->pCertContext;
    PCCERT_CONTEXT ours = nullptr;
    // Each call frees the context passed to it, so the loop releases those it steps past. Leaving
    // early means freeing the current one by hand.
    while ((ours = CertEnumCertificatesInStore(authorities, ours)) != nullptr) {
      if (CertCompareCertificate(X509_ASN_ENCODING, ours->pCertInfo, root->pCertInfo)) {
        trusted = true;
        CertFreeCertificateContext(ours);
        break;
      }
    }
  }
  if (trusted) {
    // The name and the dates, the root's trust settled above.
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    // The leaf is taken from the chain because `server` has been freed. The policy's name check is
    // waived below only when the address was found in the certificate; a DNS name is still left to
    // the policy.
    const bool by_address =
        names_ipv4_address(chain->rgpChain[0]->rgpElement[0]->pCertContext, host);
    ssl.fdwChecks =
        SECURITY_FLAG_IGNORE_UNKNOWN_CA | (by_address ? SECURITY_FLAG_IGNORE_CERT_CN_INVALID : 0);
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // The return value says only that the policy could be evaluated; the verdict is in dwError, so
    // both are needed.
    trusted = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
              status.dwError == 0;
  }
  CertFreeCertificateChain(chain);
  return trusted;
}

// Part seconds are dropped: 1500 ms reads "1 second" and 500 ms "0 seconds".
std::string seconds_text(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// Closes the request handle once `stopping` turns true or nothing has
// arrived for the stall limit, which ends any WinHTTP call blocked on it.
// (WinHTTP's own time-outs are set too, but Wine does not apply them to a
// connection that stays silent.)
class StopWatch {
 public:
  StopWatch(const std::atomic<bool>* stopping, std::chrono::milliseconds stall_limit,
            HINTERNET request) {
    thread_ = std::thread([this, stopping, stall_limit, request] {
      // The lock is held except while waiting, so activity() and stalled() see a consistent state.
      std::unique_lock lock(mutex_);
      while (!done_) {
        const bool stop = stopping != nullptr && stopping->load();
        // Measured from the last activity() call, so time the caller spends in on_head or on_chunk
        // counts towards the limit as well.
        stalled_ = std::chrono::steady_clock::now() - last_activity_ > stall_limit;
        if (stop || stalled_) {
          stopped_ = true;
          WinHttpCloseHandle(request);
          return;
        }
        // Nothing signals `stopping`, so it is polled: a stop or stall is noticed about 50 ms late
        // at most. finish() wakes the wait early.
        wake_.wait_for(lock, std::chrono::milliseconds(50));
      }
    });
  }
  // Something arrived: the stall limit counts from now.
  void activity() {
    std::lock_guard lock(mutex_);
    last_activity_ = std::chrono::steady_clock::now();
  }
  bool stalled() {
    std::lock_guard lock(mutex_);
    return stalled_;
  }
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;
  ~StopWatch() { finish(); }
  // Ends the watch; true when it closed the request.
  bool finish() {
    // Once joined, the thread is no longer joinable, so a second call just returns the same
    // answer. https_get() relies on this: its Closer calls finish() first and the destructor calls
    // it again.
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        done_ = true;
      }
      wake_.notify_one();
      thread_.join();
    }
    // Read without the lock because the thread that writes it has ended.
    return stopped_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool stopped_ = false;
  bool stalled_ = false;
  // Starts at construction, so connecting and waiting for the response head fall under the stall
  // limit too.
  std::chrono::steady_clock::time_point last_activity_ = std::chrono::steady_clock::now();
  std::thread thread_;
};

struct Url {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
};

Url crack(const std::string& text) {
  const auto wide = widen(text);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts) ||
      parts.nScheme != INTERNET_SCHEME_HTTPS) {
    throw UpdateError("updates are fetched over HTTPS only, not from " + text);
  }
  Url url;
  url.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  url.port = parts.nPort;
  url.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  url.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (url.path.empty()) url.path = L"/";
  return url;
}

// A redirect's target, absolute: Location may also be a path on the same server.
std::string resolve_location(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const auto authority_end = base.find('/', base.find("://") + 3);
  const auto origin = base.substr(0, authority_end);
  if (location.starts_with("/")) return origin + location;
  const auto path =
      authority_end == std::string::npos ? std::string("/") : base.substr(authority_end);
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

std::optional<std::wstring> header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  // This call is meant to fail and report the size needed, in bytes and with the terminating NUL.
  // Any other error, such as a header that is not there, gives nullopt.
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  // On success the size no longer counts the NUL, so this cuts it off: "100" needs 8 bytes at
  // first and reports 6, leaving 3 characters.
  value.resize(size / sizeof(wchar_t));
  return value;
}

ResponseHead read_head(HINTERNET request) {
  ResponseHead head;
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  head.status = static_cast<long>(status);
  if (const auto length = header(request, WINHTTP_QUERY_CONTENT_LENGTH)) {
    try {
      // A length that is not a number or is too large makes stoull throw; the field then keeps its
      // initial value and the response is still used.
      head.content_length = std::stoull(narrow(*length));
    } catch (const std::exception&) {
    }
  }
  return head;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Runs one request per hop until a response is not a redirect to follow, then hands its head to
// on_head and its body to on_chunk, both on the calling thread. An HTTP error status is not an
// exception here: it reaches on_head like any other. If on_head returns false, the body is not
// read.
ResponseHead https_get(const HttpsGet& request, const OnHead& on_head, const OnChunk& on_chunk) {
  if (!is_https_url(request.url)) {
    throw UpdateError("updates are fetched over HTTPS only, not from " + request.url);
  }
  CertStore authorities;
  if (!request.extra_ca_file.empty() &&
      !load_pem_authorities(request.extra_ca_file, authorities.store)) {
    throw UpdateError("cannot read the extra certificate authority " + request.extra_ca_file);
  }
  // The last argument, 0, makes the session synchronous: the calls below block, which is why
  // StopWatch has to end them from another thread.
  const InternetHandle session(WinHttpOpen(widen(request.user_agent).c_str(),
                                           WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, 0));
  if (session.handle == nullptr) throw UpdateError("the HTTP client could not start");
  const int limit = static_cast<int>(request.stall_limit.count());
  WinHttpSetTimeouts(session.handle, limit, limit, limit, limit);

  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    const auto parts = crack(url);
    const InternetHandle connection(
        WinHttpConnect(session.handle, parts.host.c_str(), parts.port, 0));
    if (connection.handle == nullptr) {
      throw UpdateError("cannot fetch " + url + ": " + winhttp_error_text(GetLastError()));
    }
    // Closed by the watch when the host ends; otherwise here.
    HINTERNET handle =
        WinHttpOpenRequest(connection.handle, L"GET", parts.path.c_str(), nullptr,
                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (handle == nullptr) {
      throw UpdateError("cannot fetch " + url + ": " + winhttp_error_text(GetLastError()));
    }
    StopWatch watch(request.stopping, request.stall_limit, handle);
    // Ensures the request is closed exactly once on each way out of the hop, exceptions and
    // `continue` included. finish() joins the watch thread first, so it can no longer close the
    // handle while that is decided here.
    struct Closer {
      HINTERNET handle;
      StopWatch& watch;
      ~Closer() {
        if (!watch.finish()) WinHttpCloseHandle(handle);
      }
    } closer{handle, watch};
    // Every hop is checked here (redirects are followed below, not by WinHTTP).
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
    if (!request.extra_ca_file.empty()) {
      // server_trusted() checks the chain, dates and name below. Wine reports
      // a leaf whose issuer is not in its store as a channel error unless
      // every certificate error is waived here.
      DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                    SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
      WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    std::wstring headers;
    for (const auto& line : request.headers) headers += widen(line) + L"\r\n";

    // When the watch closes the request, the blocked call fails with a code that says nothing of
    // the cause. So the stop flag and the stall are asked first, and the code is used only if
    // neither explains the failure.
    auto fail = [&](DWORD code) -> UpdateError {
      if (request.stopping != nullptr && request.stopping->load()) {
        return UpdateError("the request was stopped: the program is ending");
      }
      if (code == ERROR_WINHTTP_TIMEOUT || watch.stalled()) {
        return UpdateError("no data from " + url + " for " + seconds_text(request.stall_limit));
      }
      return UpdateError("cannot fetch " + url + ": " + winhttp_error_text(code));
    };
    if (!WinHttpSendRequest(
            handle, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
            headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(handle, nullptr)) {
      throw fail(GetLastError());
    }
    // Done before the head is read, so neither the status nor a redirect of a server that fails
    // the check is acted on.
    if (!request.extra_ca_file.empty() && !server_trusted(handle, authorities.store, parts.host)) {
      throw UpdateError("cannot fetch " + url + ": the server's certificate is not trusted for " +
                        narrow(parts.host));
    }
    watch.activity();
    const auto head = read_head(handle);
    if (is_redirect(head.status)) {
      const auto location = header(handle, WINHTTP_QUERY_LOCATION);
      // A redirect status without a Location header falls through and is passed to on_head as an
      // ordinary response.
      if (location && hop < kMaxRedirects) {
        url = resolve_location(url, narrow(*location));
        if (!is_https_url(url)) {
          throw UpdateError("updates are fetched over HTTPS only, not from " + url);
        }
        continue;
      }
      if (location) throw UpdateError("cannot fetch " + request.url + ": too many redirects");
    }
    if (!on_head(head)) return head;
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      DWORD received = 0;
      if (!WinHttpReadData(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &received)) {
        throw fail(GetLastError());
      }
      // A successful read of 0 bytes marks the end of the body.
      if (received == 0) break;
      watch.activity();
      // The view points into `buffer`, which the next read overwrites, so on_chunk must copy what
      // it wants to keep.
      on_chunk(std::string_view(buffer.data(), received));
    }
    return head;
  }
}

}  // namespace tallyhold::update
