/*
 * Holds the one log that Log() builds on first use.
 */
#include "platform/sim/CallLog.h"

namespace sim {

CallLog& Log() {
    static CallLog L;
    return L;
}

} // namespace sim
