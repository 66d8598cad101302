/*
 * Works out, without any toolkit, what the shelf's views show: where the panel goes among the
 * screens, each row's title and detail, how parked text is classified, and the frames and
 * threshold of a drag. title and detail receive a file item's already resolved path and name it
 * through ShelfStore::standardised. A link's title falls back from its host to the whole URL.
 * classify runs ShelfCodec::scheme on the trimmed text.
 */
#include "ShelfTool/Core/ShelfPresentation.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ShelfTool/Core/ShelfStore.h"

namespace ShelfPresentation {

std::optional<ScreenPoint> placePanel(double w, double h, std::optional<ScreenPoint> point, ScreenPoint pointer,
                                      const std::vector<Screen>& screens, std::optional<Screen> main) {
    const ScreenPoint reference = point ? *point : pointer;
    std::optional<Screen> screen;
    for (const auto& s : screens) {
        if (s.frame.contains(reference)) {
            screen = s;
            break;
        }
    }
    // If no screen's frame holds the reference point, the main screen is used.
    if (!screen) screen = main;
    if (!screen) return std::nullopt;
    const Rect& v = screen->available;
    // Worked example with no point: available area {0,25,1920,1055} and w=300 give
    // x=1920-300-12=1608 and y=25+12=37.
    double x = point ? point->x - w / 2 : v.x + v.width - w - 12;
    double y = point ? point->y - h / 2 : v.y + 12;
    // min is applied last, so a panel wider than the area is pinned to the right margin. With
    // w=2000 in a 1920-wide area, x becomes -86.
    x = std::min(v.x + v.width - w - 6, std::max(x, v.x + 6));
    // Here max is applied last, so the top margin wins for a panel that is too tall.
    y = std::max(v.y + 6, std::min(y, v.y + v.height - h - 6));
    return ScreenPoint{x, y};
}

namespace {
// The length of the line break at `at`, 0 when there is none.
std::size_t breakAt(const std::string& s, std::size_t at) {
    // Caller keeps at < s.size(). CR LF counts as a single break of length 2. Also recognised: VT,
    // FF, NEL (C2 85), and the line and paragraph separators (E2 80 A8/A9).
    const auto c = static_cast<unsigned char>(s[at]);
    if (c == '\r') return at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    if (c == 0xC2 && at + 1 < s.size() && static_cast<unsigned char>(s[at + 1]) == 0x85) return 2;
    if (c == 0xE2 && at + 2 < s.size() && static_cast<unsigned char>(s[at + 1]) == 0x80) {
        const auto d = static_cast<unsigned char>(s[at + 2]);
        if (d == 0xA8 || d == 0xA9) return 3;
    }
    return 0;
}

std::string firstLine(const std::string& text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const auto n = breakAt(text, i)) {
            // Leading breaks are skipped, so "\n\nabc\ndef" gives "abc". A line of spaces only,
            // such as "  ", is still returned.
            if (i > start) return text.substr(start, i - start);
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    // When the text holds only breaks, start reaches the end and the whole text is returned.
    return start < text.size() ? text.substr(start) : text;
}

std::string trimmed(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto b = std::find_if_not(text.begin(), text.end(), blank);
    const auto e = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // For an all-blank text b is end() and e is begin(), so the test gives the empty string.
    return b < e ? std::string(b, e) : std::string();
}
}  // namespace

std::string host(const std::string& url) {
    const auto colon = url.find(':');
    // Only URLs with "//" after the scheme have a host: "mailto:a@b" gives "".
    if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0) return {};
    const auto start = colon + 3;
    const auto end = std::min(url.find_first_of("/?#", start), url.size());
    std::string authority = url.substr(start, end - start);
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        // The bracketed form gives "::1". Without a closing ']' the authority is returned as it
        // stands, bracket included.
        return close == std::string::npos ? authority : authority.substr(1, close - 1);
    }
    // "example.com:443" becomes "example.com".
    if (const auto port = authority.find(':'); port != std::string::npos) authority.erase(port);
    return authority;
}

std::string title(const ShelfItem& item, const std::optional<std::filesystem::path>& resolved) {
    if (const auto* f = item.file()) return resolved ? ShelfStore::standardised(*resolved).filename().string() : f->name;
    if (const auto* t = item.text()) return firstLine(t->text);
    // Neither file nor text, so the variant holds a link.
    const auto& url = item.link()->url;
    const auto h = host(url);
    return h.empty() ? url : h;
}

std::string detail(const ShelfItem& item, const std::optional<std::filesystem::path>& resolved, const std::string& textWord) {
    // The name of the resolved path's parent folder, or "" when the file was not resolved.
    if (item.file()) return resolved ? ShelfStore::standardised(*resolved).parent_path().filename().string() : "";
    if (item.text()) return textWord;
    return item.link()->url;
}

ParkedText classify(const std::string& text) {
    const auto t = trimmed(text);
    const auto scheme = ShelfCodec::scheme(t);
    // A link keeps the trimmed text, while a text keeps the original with its blanks.
    if (scheme == "http" || scheme == "https") return {ParkedText::Kind::link, t};
    if (t.empty()) return {};
    return {ParkedText::Kind::text, text};
}

std::vector<Rect> dragImageFrames(ScreenPoint press, std::size_t count) {
    std::vector<Rect> frames;
    for (std::size_t i = 0; i < count; ++i) {
        // Each frame is 32 wide, so -16 centres it. Press (100,50) with count 2 gives origins
        // (84,34) and (88,38).
        frames.push_back({press.x - 16 + 4.0 * double(i), press.y - 16 + 4.0 * double(i), 32, 32});
    }
    return frames;
}

bool startsDrag(ScreenPoint press, ScreenPoint now) {
    // A strictly greater distance is needed: a move of (3,0) does not start a drag, while (3,1),
    // at about 3.16, does.
    return std::hypot(now.x - press.x, now.y - press.y) > dragThreshold;
}

}  // namespace ShelfPresentation
