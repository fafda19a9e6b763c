#include "platform/json_text.h"

namespace platform::json_text {
namespace {

using Json = nlohmann::ordered_json;

// The library's own tree builder, stopped at the first object or array nested deeper
// than the limit. (A parse callback could count the depth too, but makes every parse
// several times slower.)
class DepthLimitedBuilder {
public:
    DepthLimitedBuilder(Json &out, int maxDepth) : dom_(out, false), maxDepth_(maxDepth) {}
    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t &s) { return dom_.number_float(v, s); }
    bool string(Json::string_t &v) { return dom_.string(v); }
    bool binary(Json::binary_t &v) { return dom_.binary(v); }
    bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
    bool key(Json::string_t &k) { return dom_.key(k); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <class Exception> bool parse_error(std::size_t at, const std::string &token, const Exception &e) {
        return dom_.parse_error(at, token, e);
    }
    bool tooDeep() const { return tooDeep_; }

private:
    bool enter() {
        if (++depth_ <= maxDepth_) return true;
        tooDeep_ = true;
        return false;
    }
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    int maxDepth_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

} // namespace

Json decode(const std::string &text, Outcome *outcome) {
    Json parsed;
    DepthLimitedBuilder builder(parsed, kMaxDepth);
    const bool read = Json::sax_parse(text, &builder);
    const Outcome result = builder.tooDeep() ? Outcome::tooDeep : read ? Outcome::ok : Outcome::malformed;
    if (outcome) *outcome = result;
    // A stopped parse leaves a partly built tree: it goes, and is no value.
    if (result != Outcome::ok) return Json(Json::value_t::discarded);
    return parsed;
}

} // namespace platform::json_text
