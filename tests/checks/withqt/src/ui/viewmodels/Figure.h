#pragma once

// A view model that brings in Qt: the layering test must refuse it.
#include <QString>
