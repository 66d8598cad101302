#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The part of each monitor that windows may cover, from what the window
// manager publishes on the root window, in the order of its sources: its own
// per-monitor work areas, else the monitors less the struts of panels and
// docks and less what the desktop-wide work area keeps beyond them, else the
// monitors within that desktop-wide work area. Rectangles
// are in X root coordinates (y down); monitors come primary first and the
// result keeps their order, one area per monitor, the whole monitor where
// nothing better is known.
namespace WorkAreas {
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};
// A strut as _NET_WM_STRUT_PARTIAL gives it: left, right, top, bottom, then
// the start and end of each (left_start_y, left_end_y, right_start_y, ...).
using Strut = std::array<std::uint32_t, 12>;

// The common part of two rectangles, none when they do not overlap.
std::optional<Box> intersect(const Box& a, const Box& b);
// Per monitor, the largest part of it inside one of `areas` (the 32-bit items
// of _GTK_WORKAREAS_D<n>, four per area); none when the list is no list of areas.
std::optional<std::vector<Box>> fromMonitorAreas(const std::vector<Box>& monitors, const std::vector<std::uint32_t>& areas);
// A strut from the partial form (12 items), or from the old _NET_WM_STRUT (4
// items, reaching along the whole edge); none for anything else.
std::optional<Strut> strut(const std::vector<std::uint32_t>& partial, const std::vector<std::uint32_t>& plain, int rootWidth,
                           int rootHeight);
// The monitors less what `struts` reserve along the root window's edges; a
// monitor that would be left with nothing keeps its whole area.
std::vector<Box> lessStruts(const std::vector<Box>& monitors, const std::vector<Strut>& struts, int rootWidth, int rootHeight);
// Desktop `current`'s area of _NET_WORKAREA (four items a desktop); none when
// the list is too short.
std::optional<Box> desktopArea(const std::vector<std::uint32_t>& workArea, std::uint32_t current);
// What the window manager keeps for itself beyond `struts`, as one strut along
// the whole length of each edge: where the desktop-wide `workArea` stops short
// of an edge of the root window by more than the struts along it reach (a
// panel the window manager draws itself announces no strut). None when the
// work area says no more than the struts.
std::optional<Strut> beyondStruts(const std::vector<Strut>& struts, const Box& workArea, int rootWidth, int rootHeight);
// The monitors within desktop `current`'s area of _NET_WORKAREA; a monitor
// outside it, or a list too short, leaves it whole.
std::vector<Box> withinWorkArea(const std::vector<Box>& monitors, const std::vector<std::uint32_t>& workArea,
                                std::uint32_t current);
}  // namespace WorkAreas
