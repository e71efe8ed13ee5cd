#include "tests/platform/contract/Contract.h"

namespace contract {

std::string Deviation() {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (Info == nullptr)
        return "";
    const TDeviations& Known = KnownDeviations();
    // A row of a table runs as "Rows/Suite.Case/Row"; it is listed as "Suite.Case/Row".
    std::string Suite = Info->test_suite_name();
    Suite = Suite.substr(Suite.find('/') + 1);
    auto It = Known.find(Suite + "." + Info->name());
    return It == Known.end() ? "" : It->second;
}

} // namespace contract
