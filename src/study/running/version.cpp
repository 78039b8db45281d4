#include "study/running/version.hpp"

namespace resmac::study {

std::string_view program_version() { return RESMAC_STUDY_VERSION; }

}  // namespace resmac::study
