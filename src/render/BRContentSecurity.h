#pragma once
// The Content-Security-Policy of rendered item pages.
//
// Item pages mix the style's own markup and scripts with HTML written by strangers, and the
// template language inserts values without escaping them. Instead of trusting a text filter to
// find every way markup can run code, every page is served with a policy under which only the
// style's own script elements run: the renderer gives those elements a nonce that is drawn anew
// for every display and written nowhere else. Inline event handlers, "javascript:" addresses,
// plugins and <base> are refused by the browser engine, whether or not the unsafe-markup filter
// is on.
//
// Pictures, media, styles, fonts and frames from web sites load by default: feed content needs
// them and they cannot run code in the page. With remote content blocked (the user's
// BlockRemotePictures setting) nothing of the page is fetched from the web, so a feed cannot
// learn through a picture or a frame when and where its items are read; the page's own files
// and data: pictures still load.
#include <string>
#include <string_view>

namespace brontle {

enum class TRemoteContent { Allowed, Blocked };

// 128 random bits from the system's cryptographic generator, Base64-encoded (24 characters).
std::string NewScriptNonce();

// The policy text for a page whose own scripts carry the nonce.
std::string ContentSecurityPolicy(std::string_view nonce,
                                  TRemoteContent remote = TRemoteContent::Allowed);

// The <meta http-equiv="Content-Security-Policy"> element for that policy. It must be the first
// element of the page's head, so that it governs everything after it.
std::string ContentSecurityMetaElement(std::string_view nonce,
                                       TRemoteContent remote = TRemoteContent::Allowed);

} // namespace brontle
