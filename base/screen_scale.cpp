/*
 * Works out scale factors from a DPI setting found in X resource text or, for pictures without
 * one, from the monitor's pixel and millimetre widths. No state is kept between calls.
 */
#include "base/screen_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double kBaseDpi = 96.0;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<double> xftDpiSetting(std::string_view resources) {
    while (!resources.empty()) {
        // The last line may lack a newline: npos is then cut to the text's size.
        const std::size_t end = std::min(resources.find('\n'), resources.size());
        const std::string_view line = resources.substr(0, end);
        resources.remove_prefix(std::min(end + 1, resources.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != "Xft.dpi") continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        double dpi = 0;
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        // The number must fill the whole value, so "96dpi" is refused, and !(dpi > 0) also catches
        // NaN. The first Xft.dpi line decides, even when it is unusable.
        if (error != std::errc() || rest != value.data() + value.size() || !(dpi > 0) || dpi > 10000)
            return std::nullopt;
        return dpi;
    }
    return std::nullopt;
}

double desktopScale(std::optional<double> dpiSetting) {
    if (!dpiSetting) return 1.0;
    return std::clamp(*dpiSetting / kBaseDpi, 0.5, 4.0);
}

double pictureScale(std::optional<double> dpiSetting, int widthPixels, int widthMillimetres) {
    if (dpiSetting) return desktopScale(dpiSetting);
    if (widthPixels <= 0 || widthMillimetres <= 0) return 1.0;
    const double physicalDpi = widthPixels * 25.4 / widthMillimetres;
    // 3840 pixels over 600 mm are 162.56 DPI, or 1.69 times 96, which rounds to 1.75.
    return std::clamp(std::round(physicalDpi / kBaseDpi * 4) / 4, 1.0, 4.0);
}
