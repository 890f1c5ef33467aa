// Built from every object of the views and nothing above them; running it only shows the
// program linked.
int main() {
    return 0;
}
