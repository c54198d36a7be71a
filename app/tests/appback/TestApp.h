/*
 * Lets this folder's tests reach one Application, named appback_tests, through testApp().
 */
#pragma once

#include "../TestApplication.h"

#include "back/Application.h"

inline Application& testApp() { return testApplication<Application>("appback_tests"); }
