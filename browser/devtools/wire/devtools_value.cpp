/*
 * Builds and reads a tagged value: each factory sets the tag and the payload belonging to it, and
 * each reader checks the tag before touching that payload. Binary, array and object contents sit
 * behind shared pointers, so copying a value shares them, and set and push clone a shared
 * container before changing it.
 */
#include "browser/devtools/wire/devtools_value.h"

namespace devtools {

namespace {
const Value& nullValue() {
    static const Value value;
    return value;
}
const std::string& emptyString() {
    static const std::string text;
    return text;
}
}  // namespace

Value Value::binary(Bytes bytes) {
    Value value;
    value.type_ = Type::Binary;
    value.bytes_ = std::make_shared<Bytes>(std::move(bytes));
    return value;
}

Value Value::array(Array items) {
    Value value;
    value.type_ = Type::Array;
    value.array_ = std::make_shared<Array>(std::move(items));
    return value;
}

Value Value::object(Object members) {
    Value value;
    value.type_ = Type::Object;
    value.object_ = std::make_shared<Object>(std::move(members));
    return value;
}

std::int64_t Value::asInt() const {
    if (type_ == Type::Int) return int_;
    // Casting a double outside the 64-bit range is undefined, so the limits stay just inside it;
    // NaN fails both comparisons and gives 0. Fractions are cut off: 2.9 reads as 2.
    if (type_ == Type::Double && double_ > -9.2e18 && double_ < 9.2e18) return static_cast<std::int64_t>(double_);
    return 0;
}

double Value::asDouble() const {
    if (type_ == Type::Double) return double_;
    if (type_ == Type::Int) return static_cast<double>(int_);
    return 0.0;
}

const std::string& Value::asString() const {
    return type_ == Type::String ? string_ : emptyString();
}

const Value::Bytes& Value::asBinary() const {
    static const Bytes empty;
    return type_ == Type::Binary && bytes_ ? *bytes_ : empty;
}

const Value::Array& Value::items() const {
    static const Array empty;
    return type_ == Type::Array && array_ ? *array_ : empty;
}

const Value::Object& Value::members() const {
    static const Object empty;
    return type_ == Type::Object && object_ ? *object_ : empty;
}

const Value* Value::find(std::string_view key) const {
    if (type_ != Type::Object || !object_) return nullptr;
    // A linear scan, so with duplicate names the first one wins. The returned pointer goes into
    // the vector and may dangle after a later set.
    for (const auto& [name, value] : *object_)
        if (name == key) return &value;
    return nullptr;
}

const Value& Value::operator[](std::string_view key) const {
    const Value* value = find(key);
    return value ? *value : nullValue();
}

Value& Value::set(std::string_view key, Value value) {
    // Any other type is replaced too, not only null: its old content is lost.
    if (type_ != Type::Object || !object_) *this = object();
    // Copy on write: a message may share its members with another.
    if (object_.use_count() > 1) object_ = std::make_shared<Object>(*object_);
    for (auto& [name, member] : *object_) {
        if (name == key) {
            member = std::move(value);
            return *this;
        }
    }
    object_->emplace_back(std::string(key), std::move(value));
    return *this;
}

Value& Value::push(Value value) {
    if (type_ != Type::Array || !array_) *this = array();
    // The clone is shallow; nested containers stay shared until they are written to themselves.
    if (array_.use_count() > 1) array_ = std::make_shared<Array>(*array_);
    array_->push_back(std::move(value));
    return *this;
}

}  // namespace devtools
