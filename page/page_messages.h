// The shell's end of the page channel: "L\n" + text becomes one log entry,
// "S\n" + hash + LF + stage + LF + description + LF + source saves the shader
// source once in the shader folder and logs its description. Anything else
// is ignored without a trace. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

void handlePageMessage(std::u16string_view message);

// What one run may leave in the shader folder. A real game's shaders are a
// few hundred of some kilobytes each; a page that sends more is hostile or
// broken, and the disk must not pay for it. Over a bound the shader is still
// logged and counted, its file is not written, and the first time is noted.
inline constexpr std::size_t kMaxShaderFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxShaderFilesPerRun = 2000;
inline constexpr std::uint64_t kMaxShaderBytesPerRun = 64ull * 1024 * 1024;
// Distinct names remembered (and counted); beyond it a name is not remembered.
inline constexpr std::size_t kMaxShaderNames = 100000;

class ShaderStore {
public:
    void saveShader(std::u16string_view hash, std::u16string_view stage, std::u16string_view description,
                    std::u16string_view source);
    std::uint32_t uniqueCount() const { return static_cast<std::uint32_t>(seenNames_.size()); }

private:
    bool withinBounds(std::size_t bytes);

    std::set<std::u16string> seenNames_;
    std::size_t filesWritten_ = 0;
    std::uint64_t bytesWritten_ = 0;
    bool boundNoted_ = false;
};

ShaderStore& shaderStore();
