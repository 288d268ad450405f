// The system configuration report's text, built from one record of facts.
// Portable: no platform call happens here, so every line, table and fallback
// can be checked from fixture facts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/report_facts.h"
#include "base/format.h"

inline constexpr std::size_t kReportLineChars = 2048;

// Formats one line into a 2048-character buffer (2047 kept) and appends it
// with one LF.
template <class... Args>
void reportLine(std::u16string& report, std::u16string_view format, const Args&... args) {
    report += formatBounded(kReportLineChars, format, args...);
    report += u'\n';
}

// Without leading and trailing blanks, tabs, CRs and LFs.
std::u16string trimText(std::u16string_view text);

std::u16string_view vendorName(std::uint32_t vendorId);
std::u16string_view featureLevelText(std::uint32_t featureLevel);
std::u16string_view architectureText(std::uint16_t architecture);

// "Windows 10" becomes "Windows 11" from build 22000 on.
std::u16string osProductName(std::u16string_view productName, std::uint32_t build);
std::u16string_view versionLabel(const OsFacts& os);

// The four 16-bit parts, with the vendor's own version for NVIDIA; "?"
// without a version. At most 63 characters.
std::u16string driverVersionText(std::uint32_t vendorId, std::optional<std::uint64_t> packedVersion);

// Percent of 96 DPI, truncated; 100 without a DPI query.
std::uint32_t monitorScalePercent(std::optional<std::uint32_t> dpi);

std::u16string buildReportText(const ReportFacts& facts);
