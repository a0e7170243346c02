// Prints an I1 file as DataManager reads it, one line per record, for the reader cross-check.
import java.io.FileInputStream;

public class DumpI1 {
    public static void main(String[] args) throws Exception {
        DataManager data = new DataManager();
        FileInputStream in = new FileInputStream(args[0]);
        try {
            data.read(in);
        } finally {
            in.close();
        }
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < data.getKeywordCount(); i++) {
            out.append("K ").append(data.getKeyword(i)).append('\t');
            int[] urls = data.getKeywordUrls(i);
            for (int j = 0; j < urls.length; j++) out.append(j > 0 ? "," : "").append(urls[j]);
            out.append('\n');
        }
        for (int i = 0; i < data.getUrlCount(); i++)
            out.append("U ").append(data.getUrl(i)).append('\t').append(data.getTitle(i)).append('\n');
        System.out.write(out.toString().getBytes("UTF-8"));
        System.out.flush();
    }
}
