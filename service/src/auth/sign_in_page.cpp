/*
 * Builds the two sign-in pages as complete HTML strings, with their styles inline so that no other
 * resource is needed. Both pages pass every caller-supplied text through html_escape before
 * joining it to the fixed markup. The form page carries the return target through the browser in a
 * hidden field, so it comes back with the posted e-mail and name.
 */
#include "auth/sign_in_page.hpp"

namespace tallyhold {

// Works through the input once, byte by byte, so the ampersands it writes are never escaped again:
// a<b&c becomes a&lt;b&amp;c. Escaping both kinds of quote makes the result fit for quoted
// attribute values as well as element text. Text that is already escaped would be escaped twice.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      // Bytes of multi-byte UTF-8 characters land here unchanged, since none of them equals an
      // ASCII character.
      default:
        out += c;
    }
  }
  return out;
}

std::string dev_sign_in_page(const std::string& redirect, const std::string& error) {
  // The error is escaped here because the finished paragraph is inserted below as markup; an empty
  // error leaves no paragraph at all.
  std::string message =
      error.empty() ? "" : "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>";
  return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Tallyhold development sign-in</title>
<style>
  body { margin: 0; min-height: 100vh; display: grid; place-items: center;
         background: #0b1218; color: #d7e3ea; font: 14px system-ui, sans-serif; }
  form { width: min(360px, 90vw); padding: 28px; border: 1px solid #2a3a46;
         background: #111c24; display: grid; gap: 12px; }
  h1 { margin: 0 0 4px; font-size: 18px; letter-spacing: .06em; }
  p { margin: 0; color: #8da2b0; font-size: 12px; line-height: 1.5; }
  p.error { color: #ff8a80; }
  label { display: grid; gap: 4px; font-size: 12px; color: #8da2b0; }
  input { padding: 9px 10px; border: 1px solid #2a3a46; background: #0b1218;
          color: inherit; font: inherit; }
  button { padding: 10px; border: 0; background: #3ec7e0; color: #0b1218;
           font: inherit; font-weight: 600; cursor: pointer; }
</style>
</head>
<body>
<form method="post" action="/api/v1/auth/dev">
  <h1>Development sign-in</h1>
  <p>This service runs with the development sign-in. Any e-mail address signs in; no password is asked.</p>
  )" + message +
         R"(
  <label>E-mail <input type="email" name="email" required autocomplete="email" autofocus></label>
  <label>Name (optional) <input type="text" name="name" autocomplete="name"></label>
  <input type="hidden" name="redirect" value=")" +
         html_escape(redirect) + R"(">
  <button type="submit">Sign in</button>
</form>
</body>
</html>
)";
}

}  // namespace tallyhold

namespace tallyhold {

// Takes plain text, not markup: tags in the message would be shown literally.
std::string sign_in_problem_page(const std::string& message) {
  return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Tallyhold sign-in</title>
<style>
  body { margin: 0; min-height: 100vh; display: grid; place-items: center;
         background: #0b1218; color: #d7e3ea; font: 14px system-ui, sans-serif; }
  main { width: min(420px, 90vw); padding: 28px; border: 1px solid #2a3a46; background: #111c24; }
  h1 { margin: 0 0 10px; font-size: 18px; letter-spacing: .06em; }
  p { margin: 0; color: #8da2b0; line-height: 1.5; }
</style>
</head>
<body>
<main>
  <h1>Sign-in not completed</h1>
  <p>)" + html_escape(message) +
         R"(</p>
</main>
</body>
</html>
)";
}

}  // namespace tallyhold
