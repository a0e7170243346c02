import java.io.FileInputStream;
import java.io.PrintStream;

// Prints the rows of a tree data file as the applet reads them: stored depth, tree level, URL
// and title, tab-separated, one row a line.
public class TreeDataDump {
    public static void main(String[] args) throws Exception {
        PrintStream out = new PrintStream(System.out, true, "UTF-8");
        FileInputStream in = new FileInputStream(args[0]);
        try {
            TreeData data = TreeDataManager.read(in);
            for (int i = 0; i < data.getRowCount(); ++i) {
                TreeNode node = data.getRow(i);
                out.print(node.depth + "\t" + node.getLevel() + "\t" + node.getUrl() + "\t" + node.getTitle() + "\n");
            }
        } catch (InvalidTreeNodeException e) {
            out.print("invalid: " + e.getMessage() + "\n");
        } finally {
            in.close();
        }
    }
}
