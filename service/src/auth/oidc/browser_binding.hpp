#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace tallyhold::oidc {

// A sign-in is bound to the browser that started it: the start sets this
// cookie (only its hash is kept with the sign-in), and the return is refused
// without it, so a return link opened in another browser signs nobody in.
inline constexpr std::string_view kBindingCookie = "tallyhold_sign_in";
inline constexpr std::string_view kReturnPath = "/api/v1/auth/google/callback";

// Set-Cookie values: HttpOnly, SameSite=Lax (the provider's redirect back is a
// top-level GET), sent only to the return path (each provider has its own),
// Secure when served over TLS.
std::string binding_cookie(const std::string& value, std::chrono::seconds lifetime, bool secure,
                           std::string_view return_path = kReturnPath);
std::string clearing_cookie(bool secure, std::string_view return_path = kReturnPath);

// The value of the first cookie called `name` in a Cookie header, or "".
std::string cookie_value(std::string_view header, std::string_view name);

}  // namespace tallyhold::oidc
