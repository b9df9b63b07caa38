// Scoped set-ups for tests: each takes something process-wide as the test
// finds it and gives it back when the guard goes, however the test ends.
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

// A test that hangs is ended by SIGALRM after seconds instead; the alarm is
// cancelled when the guard goes.
class AlarmGuard {
  public:
    explicit AlarmGuard(unsigned seconds) { alarm(seconds); }
    ~AlarmGuard() { alarm(0); }
    AlarmGuard(const AlarmGuard&) = delete;
    AlarmGuard& operator=(const AlarmGuard&) = delete;
};

// One locale category as found, set again when the guard goes.
class LocaleGuard {
  public:
    explicit LocaleGuard(int category = LC_CTYPE) : category_(category) {
        const char* now = std::setlocale(category, nullptr);
        saved_ = now != nullptr ? now : "C";
    }
    ~LocaleGuard() { std::setlocale(category_, saved_.c_str()); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

  private:
    int category_;
    std::string saved_;
};

// A variable given another value for the guard's life, such as a time limit
// a test shortens; the old value comes back when the guard goes.
template <typename T>
class ValueGuard {
  public:
    ValueGuard(T& variable, T value) : variable_(variable), saved_(variable) { variable_ = value; }
    ~ValueGuard() { variable_ = saved_; }
    ValueGuard(const ValueGuard&) = delete;
    ValueGuard& operator=(const ValueGuard&) = delete;

  private:
    T& variable_;
    T saved_;
};

// An environment variable as found, set or not, put back when the guard goes.
class EnvironmentGuard {
  public:
    explicit EnvironmentGuard(const char* name) : name_(name) {
        const char* now = std::getenv(name);
        wasSet_ = now != nullptr;
        if (wasSet_) saved_ = now;
    }
    ~EnvironmentGuard() {
        if (wasSet_) {
            setenv(name_.c_str(), saved_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

  private:
    std::string name_;
    std::string saved_;
    bool wasSet_ = false;
};
