#include "programlog.h"

#include <iostream>

std::ostream* programLog = &std::cerr;
