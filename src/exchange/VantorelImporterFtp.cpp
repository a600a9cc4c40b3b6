#include "VantorelExImportLib.h"
