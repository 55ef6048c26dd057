// The unit in which elements are written and read: (name, value) pairs of byte texts.
#pragma once

#include <list>
#include <string>
#include <utility>

using AttributeList = std::list<std::pair<std::string, std::string>>;
