// A request element: one empty element with its attributes in order, built as XML so that every
// value is escaped and none can add markup of its own.
#pragma once

#include "kstSOAP/soap.h"

#include <memory>
#include <string>
#include <string_view>

namespace kstSOAP::detail {

class RequestElement {
public:
    explicit RequestElement(std::string_view name);
    ~RequestElement();
    RequestElement &Add(std::string_view attribute, std::string_view value);
    RequestElement &Add(std::string_view attribute, int32_t value);
    RequestElement &Add(std::string_view attribute, Currency value);
    // "<name a=\"v\" .../>"
    std::string Text() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// "1234", "1234.5", "-0.0001": the decimals it has, none when whole.
std::string CurrencyText(Currency value);

} // namespace kstSOAP::detail
