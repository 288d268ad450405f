// The message model of the DevTools layer: a small JSON-shaped value (null,
// bool, integer, double, UTF-8 string, binary, array, object) with the
// wire kept apart (cbor.h encodes and decodes it). Lookups never throw: a
// missing key or a value of another type reads as null, zero or empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devtools {

class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Binary, Array, Object };
    using Bytes = std::vector<unsigned char>;
    using Array = std::vector<Value>;
    using Object = std::vector<std::pair<std::string, Value>>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : type_(Type::Bool), int_(value) {}
    Value(int value) : type_(Type::Int), int_(value) {}
    Value(std::int64_t value) : type_(Type::Int), int_(value) {}
    Value(double value) : type_(Type::Double), double_(value) {}
    Value(const char* text) : type_(Type::String), string_(text) {}
    Value(std::string text) : type_(Type::String), string_(std::move(text)) {}
    Value(std::string_view text) : type_(Type::String), string_(text) {}

    static Value binary(Bytes bytes);
    static Value array(Array items = {});
    static Value object(Object members = {});

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isObject() const { return type_ == Type::Object; }
    bool isString() const { return type_ == Type::String; }
    bool isNumber() const { return type_ == Type::Int || type_ == Type::Double; }

    bool asBool() const { return type_ == Type::Bool && int_ != 0; }
    std::int64_t asInt() const;
    double asDouble() const;
    // Empty for anything but a string.
    const std::string& asString() const;
    const Bytes& asBinary() const;
    const Array& items() const;
    const Object& members() const;

    // Object access: the member, or a shared null value when absent.
    const Value& operator[](std::string_view key) const;
    const Value* find(std::string_view key) const;
    // Adds or replaces a member (turns a null value into an object).
    Value& set(std::string_view key, Value value);
    // Appends to an array (turns a null value into an array).
    Value& push(Value value);

private:
    Type type_ = Type::Null;
    std::int64_t int_ = 0;
    double double_ = 0.0;
    std::string string_;
    // Binary bodies can be megabytes: shared so that copies of a message stay cheap.
    std::shared_ptr<Bytes> bytes_;
    std::shared_ptr<Array> array_;
    std::shared_ptr<Object> object_;
};

}  // namespace devtools
