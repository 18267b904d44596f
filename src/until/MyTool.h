#pragma once

class QPalette;

// Small shared interface queries.
class MyTool {
  public:
    static MyTool& sharedSingleton();

    MyTool(const MyTool&) = delete;
    MyTool& operator=(const MyTool&) = delete;

    // Whether the desktop uses a dark appearance (the application palette's window colour).
    bool isDarkMode() const;
    // Dark when the window colour's lightness is below 128.
    static bool isDarkPalette(const QPalette& palette);

  private:
    MyTool() = default;
};
