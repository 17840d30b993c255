/*
 * Defines the single settings object that GSstart fills and GSreopen may restore.
 */
#include "GSActiveConfig.h"

GSConfig ActiveGSConfig;
