// Sets (or, given null, clears) an environment variable for a test's duration.
#pragma once

#include <cstdlib>
#include <string>

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into old_ before the setenv or unsetenv below, which may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    // Puts back the earlier value, or unsets the variable if none existed.
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // This keeps the caller's pointer without copying it, so that text must outlive this object.
    const char* name_;
    bool had_ = false;
    std::string old_;
};
