// What a broken or hostile browser writes on the pipe: the framer, the
// decoder and the connection's dispatch take any bytes without crashing,
// and whatever decodes encodes again to bytes that decode to the same.
#include <cstdint>
#include <cstdlib>

#include "browser/devtools/wire/cbor.h"
#include "browser/devtools/wire/devtools_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const std::optional<devtools::Value> value = devtools::decodeCbor(data, size)) {
        std::vector<unsigned char> again;
        devtools::encodeCbor(*value, again);
        const std::optional<devtools::Value> back = devtools::decodeCbor(again.data(), again.size());
        if (!back) std::abort();
        std::vector<unsigned char> third;
        devtools::encodeCbor(*back, third);
        if (third != again) std::abort();
    }
    devtools::Connection connection([](const std::vector<unsigned char>&) { return true; });
    connection.setEventHandler([](const std::string&, const devtools::Value& params, const std::string&) {
        (void)params["request"]["url"].asString();
    });
    for (int i = 0; i < 4; ++i) connection.send("X.y", {}, {}, [](const devtools::Value&, const devtools::Value&) {});
    // In two pieces, so the framer's joining is exercised too.
    const std::size_t half = size / 2;
    connection.receive(data, half);
    connection.receive(data + half, size - half);
    connection.closeAll();
    return 0;
}
