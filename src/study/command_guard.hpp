#pragma once

#include <exception>
#include <ostream>

namespace resmac::study {

// Runs a command body, turning any error into its one line and status 1.
template <typename Body>
int guarded(std::ostream& err, Body body) {
    try {
        return body();
    } catch (const std::exception& error) {
        err << error.what() << std::endl;
        return 1;
    }
}

}  // namespace resmac::study
