/*
 * Computes, per monitor, the rectangle windows may cover, working on plain property values so it
 * needs no X connection. The caller tries fromMonitorAreas first; without per-monitor areas it
 * turns each client's strut properties into one Strut with strut, adds beyondStruts's extra strut
 * when desktopArea succeeds, and cuts them away with lessStruts; withinWorkArea is the last
 * resort. intersect underlies every step. Each result holds one box per monitor, in the monitors'
 * order.
 */
#include "WindowSnapTool/Core/WorkAreas.h"

#include <algorithm>

namespace WorkAreas {
std::optional<Box> intersect(const Box& a, const Box& b) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that only touch share no area: {0,0,10,10} and {10,0,5,5} give right == left ==
    // 10, so none.
    if (right <= left || bottom <= top) return std::nullopt;
    return Box{left, top, right - left, bottom - top};
}

std::optional<std::vector<Box>> fromMonitorAreas(const std::vector<Box>& monitors, const std::vector<std::uint32_t>& areas) {
    // An empty list, or one with items left over past a multiple of four, is not taken as a list
    // of areas.
    if (areas.empty() || areas.size() % 4 != 0) return std::nullopt;
    std::vector<Box> visible;
    for (const Box& m : monitors) {
        std::optional<Box> best;
        for (std::size_t i = 0; i + 3 < areas.size(); i += 4) {
            const Box area{int(areas[i]), int(areas[i + 1]), int(areas[i + 2]), int(areas[i + 3])};
            auto part = intersect(area, m);
            // The strict comparison keeps the earlier area when two overlap a monitor equally.
            if (part && (!best || part->width * part->height > best->width * best->height)) best = part;
        }
        // A monitor that no area touches keeps its whole box.
        visible.push_back(best.value_or(m));
    }
    return visible;
}

std::optional<Strut> strut(const std::vector<std::uint32_t>& partial, const std::vector<std::uint32_t>& plain, int rootWidth,
                           int rootHeight) {
    Strut s{};
    if (partial.size() == s.size()) {
        std::copy(partial.begin(), partial.end(), s.begin());
        return s;
    }
    // The old four-item form reaches from 0 to the root's full height or width along each edge.
    if (plain.size() != 4) return std::nullopt;
    const auto height = std::uint32_t(rootHeight), width = std::uint32_t(rootWidth);
    return Strut{plain[0], plain[1], plain[2], plain[3], 0, height, 0, height, 0, width, 0, width};
}

std::vector<Box> lessStruts(const std::vector<Box>& monitors, const std::vector<Strut>& struts, int rootWidth, int rootHeight) {
    std::vector<Box> visible = monitors;
    for (const Strut& strut : struts) {
        // Strut start and end are inclusive, hence the + 1: a left strut of 40 from y 0 to 1079
        // reserves {0, 0, 40, 1080}.
        const Box reserved[4] = {
            {0, int(strut[4]), int(strut[0]), int(strut[5]) - int(strut[4]) + 1},                               // left
            {rootWidth - int(strut[1]), int(strut[6]), int(strut[1]), int(strut[7]) - int(strut[6]) + 1},       // right
            {int(strut[8]), 0, int(strut[9]) - int(strut[8]) + 1, int(strut[2])},                               // top
            {int(strut[10]), rootHeight - int(strut[3]), int(strut[11]) - int(strut[10]) + 1, int(strut[3])}};  // bottom
        for (Box& v : visible) {
            // A monitor at x 0, 1920 wide, meeting that left strip becomes x 40, 1880 wide.
            if (intersect(reserved[0], v)) {
                const int edge = reserved[0].x + reserved[0].width;
                v.width -= edge - v.x;
                v.x = edge;
            }
            if (intersect(reserved[1], v)) v.width = reserved[1].x - v.x;
            if (intersect(reserved[2], v)) {
                const int edge = reserved[2].y + reserved[2].height;
                v.height -= edge - v.y;
                v.y = edge;
            }
            if (intersect(reserved[3], v)) v.height = reserved[3].y - v.y;
        }
    }
    // visible was copied from monitors, so index i still names the same monitor here.
    for (std::size_t i = 0; i < visible.size(); ++i)
        if (visible[i].width <= 0 || visible[i].height <= 0) visible[i] = monitors[i];
    return visible;
}

std::optional<Box> desktopArea(const std::vector<std::uint32_t>& workArea, std::uint32_t current) {
    if (workArea.size() < 4 * (std::size_t(current) + 1)) return std::nullopt;
    const std::uint32_t* a = &workArea[4 * current];
    return Box{int(a[0]), int(a[1]), int(a[2]), int(a[3])};
}

std::optional<Strut> beyondStruts(const std::vector<Strut>& struts, const Box& workArea, int rootWidth, int rootHeight) {
    // How far the struts reach in from each edge: left, right, top, bottom.
    std::array<int, 4> reach{};
    // Each edge keeps the deepest strut along it.
    for (const Strut& s : struts)
        for (std::size_t edge = 0; edge < reach.size(); ++edge) reach[edge] = std::max(reach[edge], int(s[edge]));
    // How far the work area stays from each root edge: left, right, top, bottom.
    const std::array<int, 4> kept{workArea.x, rootWidth - (workArea.x + workArea.width), workArea.y,
                                  rootHeight - (workArea.y + workArea.height)};
    Strut extra{0, 0,
                0, 0,
                0, std::uint32_t(rootHeight - 1),
                0, std::uint32_t(rootHeight - 1),
                0, std::uint32_t(rootWidth - 1),
                0, std::uint32_t(rootWidth - 1)};
    bool any = false;
    for (std::size_t edge = 0; edge < kept.size(); ++edge) {
        // Root 1280 wide, work area at y 24, no top strut: kept[2] 24 exceeds reach 0, so a
        // 24-high strip is reserved along the top.
        if (kept[edge] <= reach[edge]) continue;
        extra[edge] = std::uint32_t(kept[edge]);
        any = true;
    }
    if (!any) return std::nullopt;
    return extra;
}

std::vector<Box> withinWorkArea(const std::vector<Box>& monitors, const std::vector<std::uint32_t>& workArea,
                                std::uint32_t current) {
    const auto area = desktopArea(workArea, current);
    std::vector<Box> visible;
    // Without a desktop area every monitor stays whole.
    for (const Box& m : monitors) visible.push_back(area ? intersect(*area, m).value_or(m) : m);
    return visible;
}
}  // namespace WorkAreas
