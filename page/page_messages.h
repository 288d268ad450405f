// The shell's end of the page channel: "L\n" + text becomes one log entry,
// "S\n" + hash + LF + stage + LF + description + LF + source saves the shader
// source once in the shader folder and logs its description. Anything else
// is ignored without a trace. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

void handlePageMessage(std::u16string_view message);

class ShaderStore {
public:
    void saveShader(std::u16string_view hash, std::u16string_view stage, std::u16string_view description,
                    std::u16string_view source);
    std::uint32_t uniqueCount() const { return static_cast<std::uint32_t>(seenNames_.size()); }

private:
    std::set<std::u16string> seenNames_;
};

ShaderStore& shaderStore();
