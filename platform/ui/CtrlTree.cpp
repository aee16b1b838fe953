// Tree view, tool bar and rich edit window classes.

void RegisterMoreControlClasses() {}
