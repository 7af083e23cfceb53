// The display word of a CI run's state as the code host writes it ("success", "in_progress", …); a state
// the table does not know is shown as it is.
#pragma once

#include <string>
#include <string_view>

namespace koravo {

std::string runStateLabel(std::string_view state);

}  // namespace koravo
